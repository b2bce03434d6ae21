// One frame of a scene with 1,000 updating components and 100 running
// routines, beside a plain loop of virtual calls over the same components.
// Compare the per-component figures (items/s): the engine's own cost should
// stay within 2x of the plain loop.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"

using namespace platform::engine;

// Counts every allocation, so the frame's figure can show it makes none.
// The replacements pair malloc with free themselves; gcc cannot see that.
static std::atomic<long> g_allocations{0};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
  const long before = g_allocations.load();
  for (auto _ : state) {
    scene.clock.Advance(1.0 / 60.0);
    scene.engine.Step();
  }
  const long allocations = g_allocations.load() - before;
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
