// A race frame drawn: shipped track 1 raced by the player's car on the
// autopilot and three bots with the track's traffic, as in
// bench_race_room, each frame drawn by the game's window and renderer on
// SDL's offscreen driver (Mesa's software renderer without a display).
//
// The reported time is the drawing of one frame, the renderer's commands
// and the software renderer's work on them (to glFinish); beside it the
// same frame's simulation ("sim_ms", one engine step). Target: a frame
// drawn in under half a 60-fps frame ("draw_ms" < 8.3), in at most about 64
// draw calls, with no allocation of the renderer once warm
// ("draw_allocs_per_frame" 0). The frames are the race's own from its first
// second on, so the cars drift, boost, pass traffic and the HUD counts.

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "allocation_counter.h"
#include "app/game_window.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "multiplayer/race_runner.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/render/camera.h"
#include "support/project_files.h"

namespace {

namespace en = platform::engine;
using Clock = std::chrono::steady_clock;

// Frames of the race drawn before the measuring starts: the glyph atlas, the
// pictures and the buffers fill.
constexpr int kWarmFrames = 60;
constexpr int kMeasuredFrames = 600;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Sums {
  double simMs = 0.0, drawMs = 0.0, worstDrawMs = 0.0;
  std::size_t simAllocs = 0, drawAllocs = 0;
  long drawCalls = 0, meshes = 0, quads = 0;
  int mostDrawCalls = 0;
};

void BM_RaceFrameDrawn(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  en::Log::SetSink([](en::LogLevel, std::string_view) {});
  const std::filesystem::path package = test_support::PackageFolder();
  const std::filesystem::path shm = "/dev/shm";
  const auto data = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
                    "blockdrift-bench-race-frame";
  std::filesystem::create_directories(data);

  app::GameWindowOptions o;
  o.offscreen = true;
  o.width = width;
  o.height = height;
  o.pictures = package / "pictures";
  std::string error;
  std::unique_ptr<app::GameWindow> window = app::GameWindow::Open(o, error);
  if (!window) {
    state.SkipWithError(("no offscreen OpenGL 3.3 window: " + error).c_str());
    return;
  }

  Sums s;
  bool done = false, started = false;
  int raceFrames = 0;
  {
    en::FakeClock clock;
    en::EngineConfig config;
    config.clock = &clock;
    config.persistentDataPath = data;
    config.streamingAssetsPath = package;
    en::Engine engine(config);
    int token = 0;
    core::EventController::AddListener(core::EventMessage::GameStateChange, &token,
                                       [&started](bool on) { started = started || on; });
    multiplayer::RaceRunOptions options;
    options.tutorial = false;
    options.bots = 3;
    options.trackId = 1;
    options.interrupted = [&done] { return done; };
    multiplayer::RunHeadlessRace(options, [&] {
      clock.Advance(1.0 / 60.0);
      const std::size_t a0 = bench_support::Allocations();
      const auto t0 = Clock::now();
      engine.Step();
      const auto t1 = Clock::now();
      const std::size_t a1 = bench_support::Allocations();
      const bool measuring = started && platform::render::Camera::Main() && ++raceFrames > kWarmFrames;
      if (!measuring) {
        window->Show();
        return;
      }
      if (!state.KeepRunning()) {
        done = true;
        return;
      }
      const auto t2 = Clock::now();
      window->Show();
      glFinish();
      const auto t3 = Clock::now();
      const std::size_t a2 = bench_support::Allocations();
      state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
      s.simMs += Ms(t1 - t0);
      s.drawMs += Ms(t3 - t2);
      s.worstDrawMs = std::max(s.worstDrawMs, Ms(t3 - t2));
      s.simAllocs += a1 - a0;
      s.drawAllocs += a2 - a1;
      const auto& stats = window->Renderer().Stats();
      s.drawCalls += stats.drawCalls;
      s.mostDrawCalls = std::max(s.mostDrawCalls, stats.drawCalls);
      s.meshes += stats.meshes;
      s.quads += stats.quads;
    });
    core::EventController::RemoveAll();
  }
  en::Log::SetSink({});
  std::filesystem::remove_all(data);
  if (!done) {
    state.SkipWithError("the race ended before its frames were measured");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["draw_ms"] = s.drawMs / n;
  state.counters["worst_draw_ms"] = s.worstDrawMs;
  state.counters["sim_ms"] = s.simMs / n;
  state.counters["frame_ms"] = (s.simMs + s.drawMs) / n;
  state.counters["draw_calls"] = static_cast<double>(s.drawCalls) / n;
  state.counters["most_draw_calls"] = s.mostDrawCalls;
  state.counters["meshes"] = static_cast<double>(s.meshes) / n;
  state.counters["ui_quads"] = static_cast<double>(s.quads) / n;
  state.counters["draw_allocs_per_frame"] = static_cast<double>(s.drawAllocs) / n;
  state.counters["sim_allocs_per_frame"] = static_cast<double>(s.simAllocs) / n;
}
// Landscape as asked of a desktop window (the portrait game letterboxed in
// it), and the same pixels upright, where the road fills the whole frame.
BENCHMARK(BM_RaceFrameDrawn)
    ->Args({1280, 720})
    ->Args({720, 1280})
    ->Iterations(kMeasuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
