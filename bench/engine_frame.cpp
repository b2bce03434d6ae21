// One frame of a scene with 1,000 updating components and 100 running
// routines, beside a plain loop of virtual calls over the same components.
// Compare the per-component figures (items/s): the engine's own cost should
// stay within 2x of the plain loop.

#include <benchmark/benchmark.h>

#include <vector>

#include "allocation_counter.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"

using namespace platform::engine;

// A little real work per update, like moving an object. Update is public so
// the plain loop can make the same call. Outside an anonymous namespace and
// out of line, so that the plain loop keeps its virtual calls instead of
// folding them into itself.
class Mover : public Component {
 public:
  float position = 0.0f;
  float speed = 1.0f;
  __attribute__((noinline)) void Update() override { position += speed * 0.016f; }
};

namespace {

constexpr int kComponents = 1000;
constexpr int kRoutines = 100;

Routine Spin(float& counter) {
  for (;;) {
    counter += 1.0f;
    co_await NextFrame{};
  }
}

EngineConfig WithClock(FakeClock& clock) {
  EngineConfig config;
  config.clock = &clock;
  return config;
}

struct TestScene {
  FakeClock clock;
  Engine engine{WithClock(clock)};
  std::vector<Mover*> movers;
  std::vector<float> counters = std::vector<float>(kRoutines);

  TestScene() {
    for (int i = 0; i < kComponents; ++i)
      movers.push_back(GameObject::Create("Mover")->AddComponent<Mover>());
    for (int i = 0; i < kRoutines; ++i) movers[i]->StartCoroutine(Spin(counters[i]));
    clock.Advance(1.0 / 60.0);
    engine.Step();  // starts everything
  }
};

// The engine's frame: fixed step, update, routines, late update and the rest.
void BM_EngineFrame(benchmark::State& state) {
  TestScene scene;
  const std::size_t before = bench_support::Allocations();
  for (auto _ : state) {
    scene.clock.Advance(1.0 / 60.0);
    scene.engine.Step();
  }
  const std::size_t allocations = bench_support::Allocations() - before;
  benchmark::DoNotOptimize(scene.movers[0]->position);
  benchmark::DoNotOptimize(scene.counters[0]);
  state.SetItemsProcessed(state.iterations() * kComponents);
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EngineFrame);

// The yardstick: the same components, one virtual call each.
void BM_PlainVirtualLoop(benchmark::State& state) {
  TestScene scene;
  std::vector<Mover*> items = scene.movers;
  benchmark::DoNotOptimize(items.data());
  for (auto _ : state) {
    for (Mover* m : items) m->Update();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(scene.movers[0]->position);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainVirtualLoop);

}  // namespace
