// Raising a bus event to ten listeners and resolving a cached singleton,
// with the heap allocations each costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "core/di_container.h"
#include "core/di_service.h"
#include "core/event_controller.h"

namespace {

// Each benchmark prepares its listeners or container first, then hands a single operation to
// Measure, which runs the timed loop and reads the global allocation count on both sides of it.
// The bus cases share the static EventController, so each clears it before returning.
constexpr int kListeners = 10;

struct Counter {
  long hits = 0;
  void OnPing() { ++hits; }
  void OnPair(int a, int b) { hits += a + b; }
};

// Runs the loop and reports the allocations of one iteration.
template <class F>
void Measure(benchmark::State& state, F&& body) {
  // Read after the caller's set-up, so only the loop is charged: 3,000 allocations over 1,000
  // iterations report 3.
  const std::size_t before = bench_support::Allocations();
  for (auto _ : state) body();
  const std::size_t after = bench_support::Allocations();
  state.counters["allocs_per_op"] =
      benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
}

void BM_RaiseNoArguments(benchmark::State& state) {
  // Sized once and never grown, because the listeners are registered by address.
  std::vector<Counter> counters(kListeners);
  const std::string name = "BenchPing";
  for (Counter& c : counters) core::EventController::AddListener<&Counter::OnPing>(name, &c);
  Measure(state, [&] { core::EventController::Invoke(name); });
  benchmark::DoNotOptimize(counters.front().hits);
  // The bus still refers to the counters, so the listeners go before the vector is destroyed.
  core::EventController::RemoveAll();
}
BENCHMARK(BM_RaiseNoArguments);

void BM_RaiseTwoArguments(benchmark::State& state) {
  std::vector<Counter> counters(kListeners);
  const std::string name = "BenchPair";
  for (Counter& c : counters) core::EventController::AddListener<&Counter::OnPair>(name, &c);
  int i = 0;
  // The first argument changes with each raise; the first one adds 1 + 2 = 3 to every counter.
  Measure(state, [&] { core::EventController::Invoke(name, ++i, 2); });
  benchmark::DoNotOptimize(counters.front().hits);
  core::EventController::RemoveAll();
}
BENCHMARK(BM_RaiseTwoArguments);

// The yardstick: the same ten calls through plain function pointers.
void BM_PlainCallLoop(benchmark::State& state) {
  std::vector<Counter> counters(kListeners);
  struct Call {
    Counter* self;
    void (*fn)(Counter*, int, int);
  };
  std::vector<Call> calls;
  for (Counter& c : counters) calls.push_back({&c, [](Counter* s, int a, int b) { s->OnPair(a, b); }});
  int i = 0;
  Measure(state, [&] {
    ++i;
    for (const Call& c : calls) c.fn(c.self, i, 2);
    // Makes the compiler treat the counters as observed, so the additions cannot be dropped or
    // merged across iterations.
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_PlainCallLoop);

class IScore {
 public:
  virtual ~IScore() = default;
  virtual int Value() const = 0;
};
class Score : public IScore {
 public:
  int Value() const override { return 3; }
};

void BM_ResolveSingleton(benchmark::State& state) {
  core::DIService registry;
  auto container = registry.GenerateContainer();
  registry.Register<IScore, Score>();
  // The first resolve happens outside the loop, so creating the singleton is not measured, only
  // fetching it again.
  container->Resolve<IScore>();
  Measure(state, [&] {
    auto score = container->Resolve<IScore>();
    benchmark::DoNotOptimize(score.get());
  });
}
BENCHMARK(BM_ResolveSingleton);

}  // namespace
