// A four-member room carrying a race's realtime traffic for one simulated
// second per iteration: 4 cars (nine values each) and 8 traffic cars (two
// values) streaming at 10 Hz, and 20 events and remote calls a second,
// with a little latency. The layer's whole cost (every member's servicing
// and the hub) should stay under 1 % of a 16.7 ms frame per simulated
// second: frame_share_pct below 1.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"

namespace rt = platform::realtime;
namespace en = platform::engine;

namespace {

class BenchCar : public en::Component, public rt::StreamObserver {
 public:
  bool traffic = false;
  en::Vector3 pos, vel{0, 0, 20};
  en::Quaternion rot, body;
  int driver = 0, turn = 0;
  bool drifting = false, postDrift = false;
  float speed = 20;

  void OnSerializeView(rt::NetStream& s, const rt::MessageInfo&) override {
    s.Serialize(pos);
    s.Serialize(rot);
    if (traffic) return;
    s.Serialize(body);
    s.Serialize(vel);
    s.Serialize(driver);
    s.Serialize(drifting);
    s.Serialize(postDrift);
    s.Serialize(speed);
    s.Serialize(turn);
  }
};

constexpr double kFrame = 1.0 / 60.0;

struct Race {
  en::FakeClock clock;
  std::unique_ptr<en::Engine> engine;
  std::unique_ptr<rt::RoomHub> hub;
  std::vector<std::unique_ptr<rt::IRealtimeClient>> clients;
  std::vector<BenchCar*> owned;
  std::vector<rt::NetworkView*> callTargets;
  int frame = 0;
  bool racing = false;

  explicit Race(bool encodeRecords) {
    en::EngineConfig config;
    config.clock = &clock;
    engine = std::make_unique<en::Engine>(config);
    for (const char* path : {"Bench/Car", "Bench/Traffic"}) {
      bool traffic = std::string(path) == "Bench/Traffic";
      en::Resources::RegisterPrefab(path, [traffic](en::GameObject& root) {
        root.AddComponent<rt::NetworkView>();
        root.AddComponent<BenchCar>()->traffic = traffic;
      });
    }
    rt::HubOptions h;
    h.clock = &clock;
    h.encodeRecords = encodeRecords;
    hub = std::make_unique<rt::RoomHub>(h);
    for (int i = 0; i < 4; ++i) {
      rt::ClientOptions o;
      o.clock = &clock;
      o.serviceEachFrame = false;
      o.latencySeconds = 0.01 * (i + 1);
      clients.push_back(rt::CreateClient(hub.get(), o));
      clients.back()->SetSendRate(10);
      clients.back()->SetSerializationRate(10);
      clients.back()->ConnectUsingSettings();
    }
    Until([&] { return clients[3]->IsConnectedAndReady(); });
    rt::RoomOptions opts;
    opts.maxPlayers = 4;
    clients[0]->CreateRoom("race", opts);
    Until([&] { return clients[0]->InRoom(); });
    for (int i = 1; i < 4; ++i) clients[i]->JoinRoom("race");
    Until([&] {
      for (auto& c : clients)
        if (!c->InRoom() || c->PlayerList().size() != 4) return false;
      return true;
    });
    for (auto& c : clients) {
      en::GameObject* car = c->Instantiate("Bench/Car", {}, en::Quaternion::identity(), {std::string("car"), 0});
      owned.push_back(car->GetComponent<BenchCar>());
      callTargets.push_back(car->GetComponent<rt::NetworkView>());
      car->GetComponent<rt::NetworkView>()->RegisterRpc("SkidMarks", [](const rt::RpcCall&) {});
    }
    for (int i = 0; i < 8; ++i)
      owned.push_back(clients[0]->InstantiateRoomObject("Bench/Traffic", {0, 0, 10.0f * i},
                                                        en::Quaternion::identity(), {i % 2, 0.8f})
                          ->GetComponent<BenchCar>());
    // Wait until every member holds all twelve objects, and register the
    // call on the copies too.
    Until([&] {
      for (auto& c : clients)
        for (rt::NetworkView* v : callTargets)
          if (!c->GetView(v->ViewId())) return false;
      return true;
    });
    for (auto& c : clients)
      for (rt::NetworkView* v : callTargets)
        if (rt::NetworkView* copy = c->GetView(v->ViewId()); copy != v)
          copy->RegisterRpc("SkidMarks", [](const rt::RpcCall&) {});
    racing = true;
  }

  template <class F>
  void Until(F done) {
    for (int i = 0; i < 600 && !done(); ++i) Frame();
  }

  void Frame() {
    clock.Advance(kFrame);
    ++frame;
    for (BenchCar* c : owned) c->pos = c->pos + c->vel * static_cast<float>(kFrame);
    // 20 a second in all: an event, then a call, every third frame.
    if (racing && frame % 3 == 0) {
      int who = (frame / 3) % 4;
      if ((frame / 3) % 2 == 0)
        clients[who]->RaiseEvent(3, {std::string("{\"racer1\":120.5,\"racer2\":130.25}")});
      else
        callTargets[who]->RPC("SkidMarks", rt::RpcTarget::AllViaServer);
    }
    for (auto& c : clients) c->Service();
  }
};

void BM_FourMemberRaceTraffic(benchmark::State& state) {
  Race race(state.range(0) != 0);
  std::size_t allocs = bench_support::Allocations();
  for (auto _ : state)
    for (int i = 0; i < 60; ++i) race.Frame();
  // Share of one 16.7 ms frame that a simulated second costs, in percent.
  state.counters["frame_share_pct"] = benchmark::Counter(
      0.0167 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_sim_s"] = benchmark::Counter(
      static_cast<double>(bench_support::Allocations() - allocs), benchmark::Counter::kAvgIterations);
}
// Argument 1: every record also crosses as bytes, as a transport will carry
// it (the target is for the in-process hub, argument 0).
BENCHMARK(BM_FourMemberRaceTraffic)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
