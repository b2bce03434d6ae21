// One physics step of a race-sized scene: 4 race cars and 8 traffic cars
// with 5 colliders each (a solid box and four side triggers), 40 blocks with
// 30 colliders each (entry triggers, fall-off areas, a blocker, boost pads and
// 15 barrier segments on resting bodies) and 100 coins. Beside it the same
// step testing every pair. The grid's step should stay under 17 µs (0.1 % of
// a 16.7 ms frame): resting and static colliders never test each other, so
// its cost follows the 60 moving colliders, not the 1,360 in all.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

using namespace platform::engine;
using namespace platform::physics;

namespace {

constexpr int kBlocks = 40;
constexpr float kBlockLength = 75.0f;
constexpr float kTrackEnd = kBlocks * kBlockLength;

EngineConfig WithClock(FakeClock& clock) {
  EngineConfig config;
  config.clock = &clock;
  return config;
}

BoxCollider* Box(GameObject* go, const Vector3& center, const Vector3& size, bool trigger) {
  auto* c = go->AddComponent<BoxCollider>();
  c->SetCenter(center);
  c->SetSize(size);
  c->SetIsTrigger(trigger);
  return c;
}

GameObject* Child(const std::string& name, GameObject* parent, const Vector3& local) {
  GameObject* go = GameObject::Create(name, parent->GetTransform());
  go->GetTransform()->SetLocalPosition(local);
  return go;
}

struct RaceScene {
  FakeClock clock;
  Engine engine{WithClock(clock)};
  std::vector<Rigidbody*> cars;

  explicit RaceScene(BroadPhase broadPhase) {
    Physics::SetAutoSimulation(false);
    Physics::SetBroadPhase(broadPhase);
    for (int b = 0; b < kBlocks; ++b) Block(b);
    for (int k = 0; k < 100; ++k) {
      GameObject* coin = GameObject::Create("Coin");
      coin->SetTag("Currency");
      coin->GetTransform()->SetPosition({-3.0f + 3.0f * (k % 3), 4.3f, 20.0f + k * 29.0f});
      auto* s = coin->AddComponent<SphereCollider>();
      s->SetRadius(0.8f);
      s->SetIsTrigger(true);
    }
    for (int i = 0; i < 4; ++i) Car("Car" + std::to_string(i), {-4.5f + 3.0f * i, 3.52f, 5.0f + 7.0f * i}, 30.0f + 4.0f * i);
    for (int i = 0; i < 8; ++i)
      Car("Traffic" + std::to_string(i), {i % 2 ? 3.0f : -3.0f, 3.52f, 60.0f + 300.0f * i}, 18.0f);
    Physics::Simulate(1.0f / 60.0f);  // settle the resting colliders
  }

  void Block(int index) {
    GameObject* root = GameObject::Create("Block");
    root->GetTransform()->SetPosition({0, 0, index * kBlockLength});
    GameObject* handler = Child("BlockTrigger", root, {0, 0, 0});
    Box(handler, {0, 5.52f, 1}, {15, 5, 2}, true);
    Box(handler, {0, 5.52f, 74}, {15, 5, 2}, true);
    for (int k = 0; k < 5; ++k) {
      GameObject* fall = Child("DisableArea", root, {0, 0, 7.5f + 15.0f * k});
      Box(fall, {-10, 3, 0}, {6, 4, 15}, true);
      Box(fall, {10, 3, 0}, {6, 4, 15}, true);
    }
    Box(Child("Blocker", root, {-3, 4.27f, 40}), {}, {1.5f, 1.5f, 4}, true);
    Box(Child("Boost", root, {0, 3.6f, 20}), {}, {4, 1, 4}, true);
    Box(Child("Boost", root, {0, 3.6f, 55}), {}, {4, 1, 4}, true);
    Box(Child("AllowDriftTrigger", root, {0, 5.52f, 30}), {}, {15, 5, 2}, true);
    GameObject* barriers = Child("Barriers", root, {6.75f, 4.0f, 0});
    for (int k = 0; k < 15; ++k) {
      GameObject* seg = Child("Barrier", barriers, {0, 0, 1.5f + 5.0f * k});
      seg->SetTag("Dynamic");
      seg->AddComponent<Rigidbody>()->SetUseGravity(false);
      Box(seg, {}, {0.5f, 1, 3}, false);
    }
  }

  void Car(const std::string& name, const Vector3& at, float speed) {
    GameObject* root = GameObject::Create(name);
    root->GetTransform()->SetPosition(at);
    auto* body = root->AddComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity({0, 0, speed});
    Box(root, {0, 0.8f, 0}, {2, 1.6f, 4.6f}, false);
    GameObject* model = Child("Body", root, {});
    Box(Child("FrontSide", model, {0, 0.5f, 2.6f}), {}, {1.8f, 1, 1}, true);
    Box(Child("BackSide", model, {0, 0.5f, -2.6f}), {}, {1.8f, 1, 1}, true);
    Box(Child("LeftSide", model, {-1.1f, 0.5f, 0}), {}, {0.4f, 1, 4}, true);
    Box(Child("RightSide", model, {1.1f, 0.5f, 0}), {}, {0.4f, 1, 4}, true);
    cars.push_back(body);
  }

  void Step() {
    Physics::Simulate(1.0f / 60.0f);
    // Round and round the track; the jump back is a teleport, not a sweep.
    for (Rigidbody* car : cars) {
      Vector3 p = car->Position();
      if (p.z > kTrackEnd) car->SetPosition({p.x, p.y, p.z - kTrackEnd});
    }
  }
};

void Run(benchmark::State& state, BroadPhase broadPhase) {
  RaceScene scene(broadPhase);
  long events = 0;
  for (auto _ : state) {
    scene.Step();
    events += Physics::ContactCount();
  }
  benchmark::DoNotOptimize(events);
  state.counters["contacts"] = benchmark::Counter(static_cast<double>(Physics::ContactCount()));
}

void BM_PhysicsStepGrid(benchmark::State& state) { Run(state, BroadPhase::Grid); }

// The same step while a coin is picked up (hidden) or shown again each step,
// as pooled objects come and go during a race.
void BM_PhysicsStepGridWithPickups(benchmark::State& state) {
  RaceScene scene(BroadPhase::Grid);
  GameObject* coin = GameObject::Find("Coin");
  for (auto _ : state) {
    coin->SetActive(!coin->ActiveSelf());
    scene.Step();
  }
}
void BM_PhysicsStepAllPairs(benchmark::State& state) { Run(state, BroadPhase::AllPairs); }

}  // namespace

BENCHMARK(BM_PhysicsStepGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepGridWithPickups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepAllPairs)->Unit(benchmark::kMicrosecond);
