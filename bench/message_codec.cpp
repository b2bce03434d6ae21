// Message codec speed beside the usual yardsticks: our MessagePack codec next
// to msgpack-c (decoding into its own object model) and our JSON codec next to
// nlohmann/json, on the same login reply and a large table-like message.
#define MSGPACK_NO_BOOST
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"
#include "server_client/trelk_object.h"

using namespace server_client;

namespace {

// By default glibc gives the top of the heap back to the system once a block
// larger than its (moving) threshold is freed, and a case that frees a few MB
// per iteration then takes hundreds of page faults on every one: msgpack-c's
// zone ran at 2.1 ms alone and at 1.1 ms after our case had moved the
// threshold. One fixed setting for the whole run keeps every case on a warm
// heap, whatever ran before it; faults_per_op shows it held.
const bool kHeapSettled = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  return true;
}();

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Runs the loop and reports the page faults of one iteration.
template <class F>
void Measure(benchmark::State& state, std::size_t bytes, F&& body) {
  const long before = MinorFaults();
  for (auto _ : state) body();
  state.counters["faults_per_op"] =
      benchmark::Counter(static_cast<double>(MinorFaults() - before) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

TrelkObject LoginReply() {
  TrelkObject attrs;
  const char* names[] = {"softMoney", "hardMoney", "level",    "experience", "energy",   "energyTS",
                         "vipEndTS",  "raceCount", "raceVictory", "avatarId", "keys",     "tutorial",
                         "chestSlots", "paintId",  "carId",    "rating",     "bestTime", "lastLoginTS"};
  int i = 0;
  for (const char* n : names) attrs.Set(n, (i++ * 7919) % 100000);
  attrs.Set("userName", "Player 12345");
  attrs.Set("fbId", "");
  TrelkObject data{{"userID", 1234567},
                   {"connectionID", "c-7d9f2e1a-44b0-4c55-9c1e-0a3f6b2d8e11"},
                   {"serverTime", 1766736000},
                   {"newUser", false},
                   {"attrs", attrs},
                   {"ratio", 0.75f},
                   {"servers", TrelkList{TrelkValue("wss://a.example:443/ws"), TrelkValue("wss://b.example:443/ws")}}};
  return TrelkObject{{"t", "user.login"}, {"errorCode", "ok"}, {"id", 1}, {"data", data}};
}

TrelkObject LargeTable(int rows) {
  TrelkList list;
  list.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    TrelkObject row{{"id", i},
                    {"name", "Item " + std::to_string(i)},
                    {"description", "A somewhat longer text for row " + std::to_string(i)},
                    {"price", i * 37},
                    {"bigPrice", std::int64_t{i} * 1000003},
                    {"enabled", i % 3 != 0},
                    {"weight", static_cast<float>(i) / 7.0f},
                    {"ts", 1766736000 + i},
                    {"negative", -i},
                    {"parent", i % 5 == 0 ? TrelkValue() : TrelkValue(i / 5)},
                    {"tags", TrelkList{TrelkValue("a"), TrelkValue(i % 10)}}};
    list.push_back(TrelkValue(std::move(row)));
  }
  return TrelkObject{{"t", "vars.getAll"}, {"errorCode", "ok"}, {"id", 5}, {"data", TrelkObject{{"list", list}}}};
}

struct Data {
  TrelkObject message;
  std::vector<std::uint8_t> packed;
  std::string json;
};

const Data& Login() {
  static const Data d = [] {
    Data x{LoginReply(), {}, {}};
    x.packed = MessagePackSerializer::Serialize(x.message);
    x.json = x.message.ToJSONString();
    return x;
  }();
  return d;
}

const Data& Table() {
  static const Data d = [] {
    Data x{LargeTable(5000), {}, {}};
    x.packed = MessagePackSerializer::Serialize(x.message);
    x.json = x.message.ToJSONString();
    return x;
  }();
  return d;
}

// Built before any benchmark runs, so that instruction counts of one
// benchmark (valgrind --toggle-collect) hold the work measured and nothing else.
const bool kSamplesBuilt = (Login(), Table(), true);

template <const Data& (*Get)()>
void Trelk_MsgPack_Decode(benchmark::State& state) {
  const Data& d = Get();
  Measure(state, d.packed.size(), [&] {
    TrelkValue v = MessagePackDeserializer::Parse(d.packed);
    benchmark::DoNotOptimize(v);
  });
}

template <const Data& (*Get)()>
void MsgpackC_Decode(benchmark::State& state) {
  const Data& d = Get();
  Measure(state, d.packed.size(), [&] {
    msgpack::object_handle h = msgpack::unpack(reinterpret_cast<const char*>(d.packed.data()), d.packed.size());
    benchmark::DoNotOptimize(h.get());
  });
}

template <const Data& (*Get)()>
void Trelk_MsgPack_Encode(benchmark::State& state) {
  const Data& d = Get();
  std::vector<std::uint8_t> out;
  Measure(state, d.packed.size(), [&] {
    out.clear();
    MessagePackSerializer::Serialize(d.message, out);
    benchmark::DoNotOptimize(out.data());
  });
}

template <const Data& (*Get)()>
void MsgpackC_Encode(benchmark::State& state) {
  const Data& d = Get();
  msgpack::object_handle h = msgpack::unpack(reinterpret_cast<const char*>(d.packed.data()), d.packed.size());
  msgpack::sbuffer buf;
  Measure(state, d.packed.size(), [&] {
    buf.clear();
    msgpack::pack(buf, h.get());
    benchmark::DoNotOptimize(buf.data());
  });
}

template <const Data& (*Get)()>
void Trelk_JSON_Decode(benchmark::State& state) {
  const Data& d = Get();
  Measure(state, d.json.size(), [&] {
    TrelkObjectPtr v = TrelkObject::FromJSONString(d.json);
    benchmark::DoNotOptimize(v);
  });
}

template <const Data& (*Get)()>
void Nlohmann_JSON_Decode(benchmark::State& state) {
  const Data& d = Get();
  Measure(state, d.json.size(), [&] {
    nlohmann::json j = nlohmann::json::parse(d.json);
    benchmark::DoNotOptimize(j);
  });
}

template <const Data& (*Get)()>
void Trelk_JSON_Encode(benchmark::State& state) {
  const Data& d = Get();
  Measure(state, d.json.size(), [&] {
    std::string s = d.message.ToJSONString();
    benchmark::DoNotOptimize(s.data());
  });
}

template <const Data& (*Get)()>
void Nlohmann_JSON_Encode(benchmark::State& state) {
  const Data& d = Get();
  nlohmann::json j = nlohmann::json::parse(d.json);
  Measure(state, d.json.size(), [&] {
    std::string s = j.dump();
    benchmark::DoNotOptimize(s.data());
  });
}

// The first iterations of a case warm its memory and are not counted.
constexpr double kWarmUpSeconds = 0.2;

}  // namespace

BENCHMARK(Trelk_MsgPack_Decode<Login>)->Name("MsgPackDecode/Login/ours")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(MsgpackC_Decode<Login>)->Name("MsgPackDecode/Login/msgpack-c")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Trelk_MsgPack_Decode<Table>)->Name("MsgPackDecode/Table5000/ours")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(MsgpackC_Decode<Table>)->Name("MsgPackDecode/Table5000/msgpack-c")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Trelk_MsgPack_Encode<Login>)->Name("MsgPackEncode/Login/ours")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(MsgpackC_Encode<Login>)->Name("MsgPackEncode/Login/msgpack-c")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Trelk_MsgPack_Encode<Table>)->Name("MsgPackEncode/Table5000/ours")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(MsgpackC_Encode<Table>)->Name("MsgPackEncode/Table5000/msgpack-c")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Trelk_JSON_Decode<Login>)->Name("JSONDecode/Login/ours")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Nlohmann_JSON_Decode<Login>)->Name("JSONDecode/Login/nlohmann")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Trelk_JSON_Decode<Table>)->Name("JSONDecode/Table5000/ours")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Nlohmann_JSON_Decode<Table>)->Name("JSONDecode/Table5000/nlohmann")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Trelk_JSON_Encode<Login>)->Name("JSONEncode/Login/ours")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Nlohmann_JSON_Encode<Login>)->Name("JSONEncode/Login/nlohmann")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Trelk_JSON_Encode<Table>)->Name("JSONEncode/Table5000/ours")->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(Nlohmann_JSON_Encode<Table>)->Name("JSONEncode/Table5000/nlohmann")->MinWarmUpTime(kWarmUpSeconds);
