#pragma once

// The autopilot's journey through the game: a scripted player that acts
// only through the engine's input (taps on buttons where the UI's hit test
// finds them, taps on the road in the drift window) and reports what the
// game reached, one line a step.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_driver.h"
#include "app/game_scenes.h"
#include "platform/engine/subscriptions.h"

namespace app {

// What one journey reached, in order; read by the summary and by tests.
struct JourneyStep {
  std::string name;    // "connected", "registered", "race finished", ...
  std::string detail;  // the printed text after the name
};

struct JourneyResult {
  std::vector<JourneyStep> steps;
  bool completed = false;   // every step the build offers was reached
  std::string stoppedAt;    // empty when completed
  std::string why;          // why it stopped there
  bool newAccount = false;
  std::int64_t userId = 0;
  int level = 0;
  int exp = 0;
  int softMoney = 0;
  int hardMoney = 0;
  double engineSeconds = 0.0;
  // With JourneyOptions::endAfterRace: the game server's places of the race,
  // "1. player 12 24.316 s, 2. bot -2 24.950 s, ...", and its real players.
  std::string places;
  int players = 0;

  bool Reached(const std::string& step) const;
};

struct JourneyOptions {
  // One printed line (no newline); null prints nothing.
  std::function<void(const std::string&)> print;
  // A step not reached within this much engine time ends the journey.
  double stepSeconds = 60.0;
  // The whole journey's bound, engine time.
  double maxSeconds = 900.0;
  // Print the UI tree and the showroom at every step: the whole of them at the
  // first step (and when the journey stops), what changed since the step
  // before at the others; the whole of them every time with dumpWholeUi.
  bool dumpUi = false;
  bool dumpWholeUi = false;
  // Called at every step reached (numbered from 1), as it is reached.
  std::function<void(int number, const JourneyStep& step)> onStep;
  // The first race from the menu's start button is the end: once the game
  // server has every racer's result, the places are reported and the journey
  // is complete.
  bool endAfterRace = false;
  // Polled before every frame: true ends the journey (Ctrl-C, the game
  // quitting) before that frame runs.
  std::function<bool()> interrupted;
};

class Journey {
 public:
  explicit Journey(JourneyOptions options);
  ~Journey();
  Journey(const Journey&) = delete;
  Journey& operator=(const Journey&) = delete;

  // Runs the whole journey in the running engine, the start scene loaded.
  JourneyResult Run(FrameDriver& driver);

  // Lines of the summary printed at the end.
  static std::vector<std::string> Summary(const JourneyResult& result);

  struct State;

 private:
  std::unique_ptr<State> state_;
  // The bus events counted into the state; they go before it.
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace app
