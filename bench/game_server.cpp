// The local game server on loopback: logins and small requests per second
// with 100 concurrent clients, and one request's latency (median and 99th
// percentile), each beside the same traffic against a bare Beast WebSocket
// echo server on the same machine (the floor).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "game_server/game_server.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"
#include "server_client/trelk_object.h"
#include "support/project_files.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using server_client::TrelkObject;
using Bytes = std::vector<std::uint8_t>;

// Both servers get the same kinds of MessagePack frames from the same Clients class, so the gap
// between a game server case and its echo case is the cost of the game server's own work.
// GameServerRig starts the server, then registers and logs in each client with blocking exchanges.
// A benchmark next stores one request per client with SetRequest, and the timed loop does nothing
// but call Round, through RunRounds for throughput or Latency for single exchanges.
constexpr const char* kKey = "bench-client-key";
constexpr int kClients = 100;

std::filesystem::path TablesFolder() { return test_support::TablesServerFolder(); }

// A bare WebSocket echo server: the same accept, handshake and framing work
// as the game server, and nothing else.
class EchoServer {
 public:
  // Port 0 lets the system pick a free port, which Port() reads back. The acceptor is already
  // listening when the constructor returns, so clients may connect at once. Accept comes before
  // the thread because run() would return immediately if it found no work.
  EchoServer() : acceptor_(ioc_, {asio::ip::make_address("127.0.0.1"), 0}) {
    Accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~EchoServer() {
    // The thread has to be joined before the members go, since its loop uses both the context and
    // the acceptor.
    asio::post(ioc_, [this] { ioc_.stop(); });
    thread_.join();
  }
  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

 private:
  // No list of sessions is kept: each pending handler holds a shared pointer to its session, which
  // is freed when an error ends the chain of reads and writes. It must be created by make_shared,
  // or shared_from_this would throw.
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : ws(std::move(s)) {}
    void Start() {
      ws.async_accept([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->Read();
      });
    }
    void Read() {
      ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;
        self->ws.binary(true);
        self->ws.async_write(self->buffer.data(), [self](beast::error_code wec, std::size_t) {
          if (wec) return;
          // The write sends straight from this buffer, so it is emptied only once the write is
          // done. Left full, the next read would append to it and the echo would carry both
          // messages.
          self->buffer.consume(self->buffer.size());
          self->Read();
        });
      });
    }
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
  };
  void Accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket s) {
      if (!ec) std::make_shared<Session>(std::move(s))->Start();
      // Started again after a failed accept too, so one bad connection does not end the serving.
      Accept();
    });
  }
  // Declared first so that it is built before the acceptor that needs it and destroyed after it.
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// Clients on one io_context of the bench thread. A round sends each
// client's request and waits for its answer, all clients at once.
class Clients {
 public:
  Clients(std::uint16_t port, int count) {
    for (int i = 0; i < count; ++i) {
      auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(ioc_);
      beast::get_lowest_layer(*ws).connect({asio::ip::make_address("127.0.0.1"), port});
      ws->handshake("127.0.0.1", "/");
      ws->binary(true);
      clients_.push_back({std::move(ws), {}, {}});
    }
  }
  std::size_t Size() const { return clients_.size(); }
  // A blocking exchange on one client, for set-up.
  server_client::TrelkObjectPtr Exchange(int i, const Bytes& request) {
    auto& c = clients_[static_cast<std::size_t>(i)];
    c.ws->write(asio::buffer(request));
    // A local buffer, which leaves the client's own one empty for Round.
    beast::flat_buffer b;
    c.ws->read(b);
    const auto* p = static_cast<const std::uint8_t*>(b.cdata().data());
    return server_client::MessagePackDeserializer::Parse(std::span<const std::uint8_t>(p, b.size())).AsObject();
  }
  void SetRequest(int i, Bytes request) { clients_[static_cast<std::size_t>(i)].request = std::move(request); }
  // One request and its answer on every client, concurrently.
  void Round() {
    for (auto& c : clients_) {
      // The handlers keep this pointer into clients_, which stays valid because the vector does
      // not grow after the constructor and Round returns only when they have all run.
      Client* client = &c;
      // The write does not copy the bytes, which is why the request is stored in the Client and
      // not passed in for each round.
      c.ws->async_write(asio::buffer(c.request), [client](beast::error_code ec, std::size_t) {
        if (ec) return;
        client->ws->async_read(client->buffer, [client](beast::error_code, std::size_t) {
          // The answer is not parsed, only discarded, so that the next round starts with an empty
          // buffer.
          client->buffer.consume(client->buffer.size());
        });
      });
    }
    // A finished run() leaves the context stopped, and without the restart the next one would
    // return at once. run() comes back when no client has an operation left, so a round lasts as
    // long as its slowest client.
    ioc_.restart();
    ioc_.run();
  }

 private:
  struct Client {
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
    Bytes request;
    beast::flat_buffer buffer;
  };
  asio::io_context ioc_;
  std::vector<Client> clients_;
};

// The id is fixed for each kind of request: 1 to register, 2 to log in, 3 for attr.get. Repeating
// it in every round is enough because a client has only one request under way at a time.
Bytes Request(const std::string& type, TrelkObject data, std::int32_t id) {
  TrelkObject m;
  m.Set("t", type);
  m.Set("data", std::make_shared<TrelkObject>(std::move(data)));
  m.Set("id", id);
  return server_client::MessagePackSerializer::Serialize(m);
}

struct Pair {
  std::string uid, password;
};

Bytes LoginRequest(const Pair& p) {
  return Request("user.login",
                 TrelkObject{{"login", p.uid}, {"auth", p.password}, {"loginGame", true}, {"version", 6},
                             {"appInfo", "{}"}, {"ckey", kKey}},
                 2);
}

Bytes SmallRequest() { return Request("attr.get", TrelkObject{{"key", "level"}}, 3); }

struct GameServerRig {
  game_server::GameServer server;
  Clients clients;
  std::vector<Pair> pairs;

  // The comma expression starts the server before asking for its port, as Clients connects in its
  // constructor. With server declared before clients, the connections are also closed before the
  // server is destroyed.
  explicit GameServerRig(int count)
      : server(Settings(), {}, [](const std::string&) {}), clients((server.Start(), server.Port()), count) {
    for (int i = 0; i < count; ++i) {
      auto reply = clients.Exchange(i, Request("auth.register", TrelkObject{{"ckey", kKey}}, 1));
      auto d = reply->SafeGetValue("data").AsObject();
      pairs.push_back({d->SafeGetValue<std::string>("uid", ""), d->SafeGetValue<std::string>("password", "")});
      // Logs in on the same connection that later carries the measured requests.
      clients.Exchange(i, LoginRequest(pairs.back()));
    }
  }
  static game_server::ServerSettings Settings() {
    game_server::ServerSettings s;
    s.tablesDir = TablesFolder();
    s.clientKey = kKey;
    // The login benchmark sends one login per round over the same connection, so the limit is set
    // far above the number of rounds.
    s.maxLoginAttemptsPerConnection = 1 << 30;
    return s;
  }
};

void RunRounds(benchmark::State& state, Clients& clients) {
  for (auto _ : state) clients.Round();
  // One item is one client's exchange: 50 rounds of 100 clients count as 5,000.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(clients.Size()));
}

void BM_GameServerLogins(benchmark::State& state) {
  GameServerRig rig(kClients);
  // These clients are already logged in by the rig, so the loop measures repeated logins on open
  // connections, without connecting or registering.
  for (int i = 0; i < kClients; ++i) rig.clients.SetRequest(i, LoginRequest(rig.pairs[static_cast<std::size_t>(i)]));
  RunRounds(state, rig.clients);
}

void BM_GameServerSmallRequests(benchmark::State& state) {
  GameServerRig rig(kClients);
  for (int i = 0; i < kClients; ++i) rig.clients.SetRequest(i, SmallRequest());
  RunRounds(state, rig.clients);
}

void BM_EchoFloorLoginFrames(benchmark::State& state) {
  EchoServer echo;
  Clients clients(echo.Port(), kClients);
  // The echo server does not look at the credentials; they only give the frame the shape of a
  // login.
  for (int i = 0; i < kClients; ++i) clients.SetRequest(i, LoginRequest({"u0123456789abcdef", "0123456789abcdef0123456789abcdef"}));
  RunRounds(state, clients);
}

void BM_EchoFloorSmallFrames(benchmark::State& state) {
  EchoServer echo;
  Clients clients(echo.Port(), kClients);
  for (int i = 0; i < kClients; ++i) clients.SetRequest(i, SmallRequest());
  RunRounds(state, clients);
}

// One client, one request at a time: each exchange timed on its own.
void Latency(benchmark::State& state, Clients& clients) {
  std::vector<double> micros;
  // Room for 100,000 samples up front keeps the vector from reallocating between exchanges until
  // then.
  micros.reserve(100000);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    clients.Round();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  // With 1,000 sorted samples the median is at index 500 and this one at index 990; with a single
  // sample both are index 0.
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_GameServerRequestLatency(benchmark::State& state) {
  GameServerRig rig(1);
  rig.clients.SetRequest(0, SmallRequest());
  Latency(state, rig.clients);
}

void BM_EchoFloorRequestLatency(benchmark::State& state) {
  EchoServer echo;
  Clients clients(echo.Port(), 1);
  clients.SetRequest(0, SmallRequest());
  Latency(state, clients);
}

}  // namespace

// Wall time is used because a round is mostly spent waiting for the server, and the echo server
// works on a thread of its own that this thread's CPU time would leave out.
BENCHMARK(BM_GameServerLogins)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EchoFloorLoginFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GameServerSmallRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EchoFloorSmallFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GameServerRequestLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EchoFloorRequestLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();
