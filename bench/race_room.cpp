// Whole races headless: the player's car on the autopilot and three bots in
// an offline room with the track's traffic, from the scene load to the last
// finish, frames of 1/60 s on a fixed clock.
//
// BM_RaceOfFourWithTraffic races shipped track 1; the target is 1,000
// simulated seconds per real second or more ("x_real_time", the race's
// frames; "x_real_time_with_setup" also counts building and tearing down the
// engine, the content and the scene).
//
// BM_RaceOfFourOnATrackOf/N races a track of N blocks, track 1's corners
// repeated; "us_per_race_second" is the processor time of the frames from the
// start signal on (the track laid out) per simulated second, which must not
// grow with N: within 1.5x from 20 to 300 blocks. "layout_ms" is the one
// frame that lays the track out. On a busy machine the wall-clock figures
// ("x_real_time") swing with the load; "x_cpu_time" counts the processor
// time from the first frame to the last finish.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "multiplayer/race_runner.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "race/track_data.h"
#include "support/project_files.h"

namespace {

namespace en = platform::engine;

// The shipped files of the build, wherever its folder is.
std::filesystem::path PackageDir() { return test_support::PackageFolder(); }

// A track of `blocks` blocks: the corners of track 1 over and over (barriers,
// pads, coins, traffic on two of seven), then the straight to the finish.
race::LevelGenerationRoot TrackOf(int blocks) {
  static const char* const kCorners[] = {
      R"({"width": [3], "mods": ["Common"], "barriers": 0, "accelData": {"state": false}})",
      R"({"width": [3], "mods": ["Common"], "barriers": 0, "accelData": {"state": true}})",
      R"({"width": [3], "mods": ["Common"], "barriers": 0, "accelData": {"state": false}, "trafficData": {"stateType": 3, "sideType": 3}})",
      R"({"width": [3], "mods": ["Common"], "barriers": 0, "expData": {"rows": 3, "cols": 4}, "accelData": {"state": false}})",
      R"({"width": [3], "mods": ["Common"], "barriers": 0, "accelData": {"state": true, "x": -3}})",
      R"({"width": [3], "mods": ["Common"], "barriers": 0, "accelData": {"state": false}, "trafficData": {"stateType": 3, "sideType": 1}})",
      R"({"width": [3], "mods": ["Common"], "barriers": 0, "accelData": {"state": true}})",
  };
  std::string nodes;
  for (int i = 0; i + 1 < blocks; ++i) nodes += std::string(kCorners[i % 7]) + ",";
  nodes += R"({"width": [3], "mods": ["PreFinish"], "expData": {"state": false}, "accelData": {"state": false}})";
  race::LevelGenerationRoot root;
  root.tracks.push_back(*race::ParseLevelGenerationData(R"({"trackNodes": [)" + nodes + "]}"));
  return root;
}

struct Measured {
  double simulated = 0.0, frames = 0.0, wall = 0.0;
  double framesCpu = 0.0, framesCpuSeconds = 0.0;  // processor time over that many simulated seconds
  double racing = 0.0, racingCpu = 0.0;  // from the start signal on
  double layout = 0.0;                   // the slowest frame before it
  int cars = 0, traffic = 0, falls = 0;
  bool allFinished = true;
};

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void RaceOnce(const multiplayer::RaceRunOptions& options, const std::filesystem::path& data, Measured& m) {
  en::FakeClock clock;
  en::EngineConfig config;
  config.clock = &clock;
  config.persistentDataPath = data;
  config.streamingAssetsPath = PackageDir();
  const auto t0 = std::chrono::steady_clock::now();
  {
    en::Engine engine(config);
    bool started = false;
    struct Listener {
    } listener;
    core::EventController::AddListener(core::EventMessage::GameStateChange, &listener,
                                       [&started](bool on) { started = started || on; });
    // The processor clock is a system call: read once a simulated second
    // (and where the race starts), not around every frame.
    long frame = 0, firstAt = -1, racingAt = -1, lastAt = -1;
    double cpuFirst = 0.0, cpuRacing = 0.0, cpuLast = 0.0;
    multiplayer::RaceRunOutcome r = multiplayer::RunHeadlessRace(options, [&] {
      if (firstAt < 0 || (started && racingAt < 0) || frame % 60 == 0) {
        cpuLast = ThreadSeconds();
        lastAt = frame;
        if (firstAt < 0) firstAt = frame, cpuFirst = cpuLast;
        if (started && racingAt < 0) racingAt = frame, cpuRacing = cpuLast;
      }
      const auto f0 = std::chrono::steady_clock::now();
      clock.Advance(1.0 / 60.0);
      engine.Step();
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count();
      m.frames += wall;
      if (racingAt < 0) m.layout = std::max(m.layout, wall);
      ++frame;
    });
    m.framesCpu += cpuLast - cpuFirst;
    m.framesCpuSeconds += static_cast<double>(lastAt - firstAt) / 60.0;
    if (racingAt >= 0) {
      m.racingCpu += cpuLast - cpuRacing;
      m.racing += static_cast<double>(lastAt - racingAt) / 60.0;
    }
    m.simulated += r.simulatedSeconds;
    m.cars = static_cast<int>(r.racers.size());
    m.traffic = r.trafficCars;
    for (const auto& racer : r.racers) {
      m.allFinished = m.allFinished && racer.place > 0;
      m.falls += racer.falls;
    }
    core::EventController::RemoveAll();
  }
  m.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void RaceOfFour(benchmark::State& state, multiplayer::RaceRunOptions options) {
  en::Log::SetSink([](en::LogLevel, std::string_view) {});
  // Settings writes sync their file; a memory-backed folder keeps the disk out of the timing.
  const std::filesystem::path shm = "/dev/shm";
  const auto data = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
                    "blockdrift-bench-race-room";
  std::filesystem::create_directories(data);
  options.tutorial = false;
  options.bots = 3;
  Measured m;
  for (auto _ : state) RaceOnce(options, data, m);
  en::Log::SetSink({});
  std::filesystem::remove_all(data);
  if (m.cars != 4 || !m.allFinished) state.SkipWithError("not every one of four cars finished");
  const double n = static_cast<double>(state.iterations());
  state.counters["race_seconds"] = m.simulated / n;
  state.counters["cars"] = m.cars;
  state.counters["traffic_cars"] = m.traffic;
  state.counters["falls"] = m.falls / n;
  state.counters["x_real_time"] = m.frames > 0.0 ? m.simulated / m.frames : 0.0;
  state.counters["x_real_time_with_setup"] = m.wall > 0.0 ? m.simulated / m.wall : 0.0;
  state.counters["x_cpu_time"] = m.framesCpu > 0.0 ? m.framesCpuSeconds / m.framesCpu : 0.0;
  state.counters["us_per_race_second"] = m.racing > 0.0 ? 1e6 * m.racingCpu / m.racing : 0.0;
  state.counters["layout_ms"] = 1e3 * m.layout;
}

void BM_RaceOfFourWithTraffic(benchmark::State& state) {
  multiplayer::RaceRunOptions options;
  options.trackId = 1;
  RaceOfFour(state, options);
}
BENCHMARK(BM_RaceOfFourWithTraffic)->Unit(benchmark::kMillisecond);

void BM_RaceOfFourOnATrackOf(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  multiplayer::RaceRunOptions options;
  options.description = TrackOf(blocks);
  // About 2.5 s a corner, and room for the last bot.
  options.maxSeconds = 120.0 + 4.0 * blocks;
  RaceOfFour(state, options);
}
BENCHMARK(BM_RaceOfFourOnATrackOf)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
