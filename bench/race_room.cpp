// A whole race of a shipped track headless: the player's car on the autopilot
// and three bots in an offline room with the track's traffic, from the scene
// load to the last finish, frames of 1/60 s on a fixed clock. The target is
// 600 simulated seconds per real second or more ("x_real_time", the race's
// frames); "x_real_time_with_setup" also counts building and tearing down
// the engine, the content and the scene.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "core/event_controller.h"
#include "multiplayer/race_runner.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "support/project_files.h"

namespace {

namespace en = platform::engine;

// The shipped files the build puts beside the executables.
std::filesystem::path PackageDir() { return test_support::FoundUpwards("package"); }

void BM_RaceOfFourWithTraffic(benchmark::State& state) {
  en::Log::SetSink([](en::LogLevel, std::string_view) {});
  // Settings writes sync their file; a memory-backed folder keeps the disk out of the timing.
  const std::filesystem::path shm = "/dev/shm";
  const auto data = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
                    "blockdrift-bench-race-room";
  std::filesystem::create_directories(data);
  double simulated = 0.0, wall = 0.0, frames = 0.0;
  int cars = 0, traffic = 0;
  bool allFinished = true;
  for (auto _ : state) {
    en::FakeClock clock;
    en::EngineConfig config;
    config.clock = &clock;
    config.persistentDataPath = data;
    config.streamingAssetsPath = PackageDir();
    const auto t0 = std::chrono::steady_clock::now();
    {
      en::Engine engine(config);
      multiplayer::RaceRunOptions options;
      options.tutorial = false;
      options.trackId = 1;
      options.bots = 3;
      multiplayer::RaceRunOutcome r = multiplayer::RunHeadlessRace(options, [&] {
        const auto f0 = std::chrono::steady_clock::now();
        clock.Advance(1.0 / 60.0);
        engine.Step();
        frames += std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count();
      });
      simulated += r.simulatedSeconds;
      cars = static_cast<int>(r.racers.size());
      traffic = r.trafficCars;
      for (const auto& racer : r.racers) allFinished = allFinished && racer.place > 0;
      core::EventController::RemoveAll();
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  en::Log::SetSink({});
  std::filesystem::remove_all(data);
  if (cars != 4 || !allFinished) state.SkipWithError("not every one of four cars finished");
  state.counters["race_seconds"] = simulated / static_cast<double>(state.iterations());
  state.counters["cars"] = cars;
  state.counters["traffic_cars"] = traffic;
  state.counters["x_real_time"] = frames > 0.0 ? simulated / frames : 0.0;
  state.counters["x_real_time_with_setup"] = wall > 0.0 ? simulated / wall : 0.0;
}
BENCHMARK(BM_RaceOfFourWithTraffic)->Unit(benchmark::kMillisecond);

}  // namespace
