#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/vector2.h"
#include "race/track_data.h"

namespace race {
class CarController;
class GamePresenter;
class LevelGenerator;
}  // namespace race

namespace multiplayer {

// Drives a car along the laid-out track: one tap per corner, inside the
// drift window, from the distance still to go to the corner's exit line.
class Autopilot {
 public:
  Autopilot(race::LevelGenerator* generator, race::CarController* car);
  // Whether to tap this frame; never while the car takes no tap.
  bool Tap();
  int CornersTaken() const { return corner_; }

 private:
  platform::engine::WeakRef<race::LevelGenerator> generator_;
  platform::engine::WeakRef<race::CarController> car_;
  std::size_t block_ = 0;
  int corner_ = 0;
  bool headingSet_ = false;
  float hx_ = 0.0f, hz_ = 1.0f;
};

// A player's finger in a race, one frame at a time, through input only: the
// tutorial's first touch starts it; a turn hint that stopped time is tapped
// on its own tap area when one is on the screen (the single-tap hint takes no
// other tap), else on the road; otherwise the pilot's corner taps. Every tap
// is a press one frame and a lift the next.
class RaceFinger {
 public:
  struct Touch {
    bool down = false;
    platform::engine::Vector2 at;
  };
  // Off every screen control.
  static constexpr platform::engine::Vector2 kRoad{-10000.0f, -10000.0f};

  Touch Next(Autopilot* pilot, const race::GamePresenter* presenter);
  // The middle of the presenter's race view's tap hint while it is shown
  // and on top there; nothing otherwise.
  static std::optional<platform::engine::Vector2> HintTapPoint(const race::GamePresenter* presenter);

 private:
  bool wasDown_ = false;
  platform::engine::Vector2 at_ = kRoad;
};

struct RaceRunOptions {
  bool tutorial = true;
  int trackId = 0;
  int bots = 3;
  double maxSeconds = 300.0;
  std::uint32_t seed = 7;
  bool dumpUi = false;  // keep the UI tree as the race ended on it
  // The track to race instead of the shipped tables' row of `trackId`.
  std::optional<race::LevelGenerationRoot> description;
  // Polled before every frame: true ends the race there (a signal).
  std::function<bool()> interrupted;
};

struct RacerOutcome {
  std::string name;
  int place = 0;          // 0: did not finish
  double seconds = 0.0;   // from the start to the finish line
  int falls = 0;
  bool local = false;
};

struct RaceRunOutcome {
  bool started = false;
  double simulatedSeconds = 0.0;
  std::vector<RacerOutcome> racers;  // by place, then the ones that did not finish
  int trafficCars = 0;               // the most on the road at once
  std::string uiDump;                // with RaceRunOptions::dumpUi
  // What was reported to the game server: (target id, time ms, points).
  std::vector<std::tuple<int, int, int>> reports;
};

// Runs one race headless in the running engine: `frame` advances the clock
// one step and runs one engine frame. The tutorial runs in its offline room
// against its two opponents; any other race offline against `bots` bots on
// track `trackId`.
RaceRunOutcome RunHeadlessRace(const RaceRunOptions& options, const std::function<void()>& frame);
std::string FormatOutcome(const RaceRunOutcome& outcome);

}  // namespace multiplayer
