// One car driving a whole race of the tutorial track headless: the track
// laid out, the car spawned in an offline room, a tap at each corner's
// window, frames of 1/60 s on a fake clock until it has crossed the finish.
// The target is 600 simulated seconds per real second or more
// ("x_real_time"); the timing covers set-up as well as the race.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/realtime/realtime_client.h"
#include "race/car_controller.h"
#include "race/race_context.h"
#include "race/content/race_content.h"
#include "race/content/tutorial_track.h"
#include "race/level_generator.h"
#include "race/track_data.h"

using namespace platform::engine;

namespace {

// RunRace builds a whole race from nothing and steps it frame by frame; BM_TutorialRaceOneCar
// repeats that, times each run and turns the totals into counters. Time moves only through the
// frame lambda, which advances the FakeClock and then steps the engine. Set-up has an order:
// content before the scene, connection before the room, room before the car, and the
// GameStateChange event before the loop that taps.
constexpr double kFrame = 1.0 / 60.0;

struct RaceResult {
  double simulated = 0.0;
  bool finished = false;
  int falls = 0;
};

// Metres to the exit centre line of corner b (even: north to west).
float DistanceToExitLine(int b, const Vector3& p) {
  // Integer division makes the corners a staircase: b = 0 gives z = 0, b = 1 gives x = -72, b = 2
  // gives z = 72, b = 3 gives x = -144 and b = 4 gives z = 144. The distance reaches zero on the
  // line and is negative beyond it.
  const float x = -72.0f * static_cast<float>((b + 1) / 2);
  const float z = 72.0f * static_cast<float>(b / 2);
  return b % 2 == 0 ? z - p.z : p.x - x;
}

RaceResult RunRace() {
  FakeClock clock;
  EngineConfig config;
  config.clock = &clock;
  Engine engine(config);
  auto frame = [&] {
    clock.Advance(kFrame);
    engine.Step();
  };
  // The same seed for each run, so that iterations start from the same random state.
  Random::InitState(7);
  core::PlayerPrefsHelper::SetInt("tutor", 0);
  race::content::RegisterRaceContent();
  GameObject::Create("CustomizableCamera");
  race::content::TrackScene scene = race::content::BuildTrackScene(false);
  race::LevelGenerationRoot root;
  root.tracks.push_back(*race::ParseLevelGenerationData(race::content::kTutorialTrackJson));
  scene.generator->descriptionSource = [root](int) { return root; };
  scene.generator->isMasterClient = [] { return true; };
  scene.generator->GetGameObject()->SetActive(true);
  frame();

  auto client = platform::realtime::CreateClient(nullptr);
  client->SetOfflineMode(true);
  // At most 20 frames, a third of a simulated second, so a connection that never comes cannot hang
  // the run.
  for (int i = 0; i < 20 && !client->IsConnectedAndReady(); ++i) frame();
  client->CreateRoom("race", {});
  for (int i = 0; i < 20 && !client->InRoom(); ++i) frame();
  GameObject* go = client->Instantiate("NorvanPrefabs/CarVariants/Car Hatch", {0, race::kRoadHeight, -80},
                                       Quaternion::identity(), {std::string("Player"), 0});
  RaceResult result;
  // The default result has finished = false, which the caller reports as an error.
  if (!go) return result;
  go->SetName("Player");
  std::vector<Transform*> todo{go->GetTransform()};
  while (!todo.empty()) {
    Transform* t = todo.back();
    todo.pop_back();
    t->GetGameObject()->SetTag("LocalPlayer");
    for (Transform* c : t->Children()) todo.push_back(c);
  }
  auto* car = go->GetComponent<race::CarController>();
  car->context = scene.context;
  car->InitCar(1.0f, 1.0f, 1.0f, true, race::BotBehaviourType::DEFAULT, false);
  core::EventController::Invoke(core::EventMessage::GameStateChange, true);

  int corner = 0;
  // The cap is 7,200 frames, or 120 simulated seconds.
  for (int i = 0; i < 60 * 120 && !car->CarHasFinished(); ++i) {
    const Vector3 p = car->GetTransform()->Position();
    const float v = car->Speed();
    bool tap = false;
    // The window grows with speed: at v = 20 the tap comes 7.04 m before the line. While input is
    // blocked the corner is not counted, so its tap is delayed rather than lost.
    if (corner < 5 && !car->IsInputBlocked && DistanceToExitLine(corner, p) <= 0.442f * v - 1.8f) {
      tap = true;
      ++corner;
    }
    Input::FeedPointer(0, tap);
    frame();
    // Set-up frames are left out of this sum, although the caller's wall time includes them.
    result.simulated += kFrame;
  }
  result.finished = car->CarHasFinished();
  result.falls = car->_fallCount;
  core::EventController::RemoveAll();
  return result;
}

void BM_TutorialRaceOneCar(benchmark::State& state) {
  Log::SetSink([](LogLevel, std::string_view) {});
  double simulated = 0.0;
  double wall = 0.0;
  bool allFinished = true;
  int falls = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    RaceResult r = RunRace();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    simulated += r.simulated;
    allFinished = allFinished && r.finished;
    falls += r.falls;
  }
  Log::SetSink({});
  if (!allFinished) state.SkipWithError("the car did not finish");
  state.counters["race_seconds"] = simulated / static_cast<double>(state.iterations());
  // A total over all iterations, whereas race_seconds is the mean of one race.
  state.counters["falls"] = falls;
  state.counters["x_real_time"] = wall > 0.0 ? simulated / wall : 0.0;
}
BENCHMARK(BM_TutorialRaceOneCar)->Unit(benchmark::kMillisecond);

}  // namespace
