// The journey's races: the start from the menu, the drive, the finish and
// the result screens.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/journey_report.h"
#include "app/journey_state.h"
#include "app/screen_lookup.h"
#include "core/game_controller.h"
#include "multiplayer/race_runner.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/net/net_activity.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "race/car_controller.h"
#include "race/game_presenter.h"
#include "race/level_generator.h"
#include "race/ui_result_personal.h"
#include "race/ui_results.h"
#include "interfaces/services/matchmaking_start_data.h"

namespace app {

namespace en = platform::engine;
using report::Format;

// The race runner sets up and judges the race, while the callback runs the journey's own frames,
// so the journey's bounds and interruption still apply.
void Journey::State::TutorialRaceWithoutMenu() {
  Step("tutorial race", "started (offline room, two bots)");
  double nextProgress = 2.0;
  double raceTime = 0.0;
  multiplayer::RaceRunOptions run;
  run.tutorial = true;
  run.interrupted = [this] { return Interrupted(); };
  const multiplayer::RaceRunOutcome outcome = multiplayer::RunHeadlessRace(run, [&] {
    // A frame that did not run adds no race time. The time is a sum of fixed steps, so progress is
    // printed about every 120 frames.
    if (!Frame()) return;
    raceTime += FrameDriver::kStep;
    if (raceTime >= nextProgress) {
      nextProgress += 2.0;
      if (race::CarController* car = screen::LocalCar()) RaceProgress(raceTime, *car);
    }
  });
  Idle();
  // Asked before the outcome is judged, as an interrupted race may also look like one that never
  // started.
  if (Interrupted()) {
    Stop("tutorial race", "interrupted");
    return;
  }
  if (!outcome.started) {
    Stop("tutorial race", "the race never started");
    return;
  }
  std::string places;
  for (const auto& r : outcome.racers) {
    if (!places.empty()) places += ", ";
    // A place of 0 or less marks a racer who did not finish.
    places += r.place > 0 ? Format("%d. %s %.3f s", r.place, r.name.c_str(), r.seconds)
                          : Format("-. %s did not finish", r.name.c_str());
    if (r.local) places += " (you)";
  }
  Step("race finished", places);
}

// Taps on the road inside the drift window, a tap to start the tutorial and
// one on a hint that stopped time.
bool Journey::State::RaceLeg(const std::string& name) {
  // The counter runs over the whole journey, so only a rise above this value is a refusal of the
  // present search: with 1 from before, 2 means refused.
  const int failedBefore = searchFailed;
  bool loaded = false;
  {
    // A search ends on the server's own clock (its wait for other players):
    // until the race comes, engine time keeps to real time.
    platform::net::NetActivityScope searching;
    // A refusal also ends the wait, which saves sitting out the full time; the two outcomes are
    // told apart below.
    loaded = WaitFor([&] { return en::SceneManager::IsSceneLoaded("RaceScene") || searchFailed > failedBefore; },
                     options.stepSeconds);
  }
  if (!loaded) {
    Stop(name, "no race came of it (the search found none; see the game's log)");
    return false;
  }
  if (searchFailed > failedBefore) {
    Stop(name, "the game server refused the search (see the game's log)");
    return false;
  }
  // Clears what the last race left. The -1 lets the next start event set the time, and the two
  // lists must be empty or old finishes and results would count for this race.
  raceStartedAt = -1.0;
  finishes.clear();
  serverResults.clear();
  Step(name, "race scene loaded");
  // The car goes with the race scene, which may unload on any frame.
  std::unique_ptr<multiplayer::Autopilot> pilot;
  en::WeakRef<race::CarController> local;
  multiplayer::RaceFinger finger;
  bool startedPrinted = false;
  double nextProgress = 2.0;
  // Two bounds: the race as a whole has maxSeconds, but its countdown must be over within
  // stepSeconds, so a race that never starts is given up early.
  const double until = Now() + options.maxSeconds;
  const double startBy = Now() + options.stepSeconds;
  bool finished = false;
  std::string me;
  while (true) {
    if (Interrupted()) {
      Stop(name, "interrupted");
      return false;
    }
    if (Now() >= until || !en::SceneManager::IsSceneLoaded("RaceScene")) break;
    if (raceStartedAt < 0.0 && Now() >= startBy) break;
    // Looked up until the car is there, and again if the reference turns null. The autopilot is
    // built for that car and the level's generator, so it needs both.
    if (!local) {
      local = en::WeakRef<race::CarController>(screen::LocalCar());
      auto* gen = en::Object::FindObjectOfType<race::LevelGenerator>();
      if (local && gen) pilot = std::make_unique<multiplayer::Autopilot>(gen, local.Get());
    }
    // Runs on each pass, also before the car is found, when pilot is still null.
    const multiplayer::RaceFinger::Touch touch =
        finger.Next(pilot.get(), en::Object::FindObjectOfType<race::GamePresenter>());
    // Position and press are fed before the frame, so the frame about to run sees this touch.
    en::Input::FeedPointerPosition(touch.at);
    en::Input::FeedPointer(0, touch.down);
    // Goes back to the top of the loop, where an interruption or a passed deadline ends the race
    // with its proper reason.
    if (!Frame()) continue;
    if (raceStartedAt >= 0.0 && !startedPrinted) {
      startedPrinted = true;
      // Counted once at the start. Run uses this number to decide whether another race is needed
      // for a full grid.
      raceCars = static_cast<int>(en::Object::FindObjectsOfType<race::CarController>().size());
      Step("race started", Format("the countdown is over, %d cars", raceCars));
    }
    if (race::CarController* car = local.Get(); raceStartedAt >= 0.0 && car) {
      const double t = en::Time::ScaledTimeAsDouble() - raceStartedAt;
      if (t >= nextProgress) {
        // Moves on by 2 from the last mark, not from t, so the marks stay at 2, 4, 6 seconds
        // without drifting.
        nextProgress += 2.0;
        RaceProgress(t, *car);
      }
      if (car->CarHasFinished()) {
        finished = true;
        // Copied now, as the car may be unloaded before the places are printed.
        me = car->GetGameObject()->Name();
        break;
      }
    }
  }
  Idle();
  if (!finished) {
    Stop(name, raceStartedAt < 0.0 ? "the race never started" : "the player's car did not finish");
    return false;
  }
  // The others' finishes that come within a while are listed too.
  const std::size_t cars = en::Object::FindObjectsOfType<race::CarController>().size();
  // Waits at most 900 frames, less if every car has finished or the scene unloads. Running out is
  // no failure, and the list is then just shorter.
  for (int i = 0; i < 15 * 60 && finishes.size() < cars && en::SceneManager::IsSceneLoaded("RaceScene"); ++i)
    if (!IdleFrame()) break;
  std::string places;
  int place = 0;
  for (const auto& [who, seconds] : finishes) {
    if (!places.empty()) places += ", ";
    // Places here follow the order in which finishes were seen in this process; the server's own
    // places are reported by ServerPlaces.
    places += Format("%d. %s %.3f s", ++place, who.empty() ? "you" : who.c_str(), seconds);
    if (who == me) places += " (you)";
  }
  Step("race finished", places.empty() ? std::string("finished") : places);
  return true;
}

// Once every racer's result has come: the same for every real player of the
// room.
bool Journey::State::ServerPlaces() {
  // Four racers are expected when no line-up is known; otherwise the line-up's size, bots
  // included, is the number of results to wait for.
  std::size_t racers = 4;
  int players = 0;
  if (auto* game = core::GameController::Instance())
    if (auto lineUp = game->MatchmakingUsersData()) {
      racers = lineUp->users.size();
      for (const auto& u : lineUp->users) players += u.isBot ? 0 : 1;
    }
  // Results are collected by the handler set up in the constructor, so those that came during the
  // race count already. The wait is twice the usual one, since the slowest racer may still be
  // driving.
  if (!WaitFor([&] { return serverResults.size() >= racers; }, options.stepSeconds * 2)) {
    Stop("places", Format("the game server gave %zu of %zu racers' results", serverResults.size(), racers));
    return false;
  }
  // Results arrive in any order, so a copy is sorted by place before printing.
  std::vector<ServerResult> byPlace = serverResults;
  std::sort(byPlace.begin(), byPlace.end(), [](const auto& a, const auto& b) { return a.place < b.place; });
  std::string places;
  for (const auto& r : byPlace) {
    if (!places.empty()) places += ", ";
    // Ids above 0 are printed as players, others as bots. Times come in milliseconds: 24316 prints
    // as 24.316 s.
    places += Format("%d. %s %d %.3f s", r.place, r.id > 0 ? "player" : "bot", r.id, r.timeMs / 1000.0);
  }
  result.places = places;
  result.players = players;
  Step("places", Format("%d players, %d bots: %s", players, static_cast<int>(racers) - players, places.c_str()));
  return true;
}

// The player's place and prize, then its continue button; then the table
// of every racer, with its own.
bool Journey::State::Results() {
  // The two screens come one after the other, and the table appears only after the first continue
  // is tapped, so the order of waits and taps matters.
  if (!WaitFor([&] { return screen::PersonalResult() != nullptr; }, options.stepSeconds)) {
    Stop("results", "the result screen did not come");
    return false;
  }
  Settle();
  race::UiResultPersonal* personal = screen::PersonalResult();
  if (!personal) {
    Stop("results", "the result screen went away");
    return false;
  }
  std::string state;
  personal->DescribeState(state);
  // A missing label prints as "?" and does not stop the leg.
  const std::string place = personal->placeText ? personal->placeText->Text() : std::string("?");
  const std::string score = personal->scoreText ? personal->scoreText->Text() : std::string("?");
  Step("results", "place " + place + ", " + score + " points," + state);
  if (std::string why = TapControl(personal->continueBt->GetGameObject()); !why.empty()) {
    Stop("results", "cannot tap continue: " + why);
    return false;
  }
  if (!WaitFor([&] { return screen::ResultsTable() != nullptr; }, options.stepSeconds)) {
    Stop("results", "the results table did not come after the personal result");
    return false;
  }
  Settle();
  // Looked up again after settling; if the table has gone, that becomes the reason instead of a
  // tap on nothing.
  race::UiResults* table = screen::ResultsTable();
  if (std::string why = table ? TapControl(table->continueBt->GetGameObject()) : "the results table went away";
      !why.empty()) {
    Stop("results", "cannot tap the table's continue: " + why);
    return false;
  }
  Step("continue", "the results table left");
  return true;
}

// One full round from the lobby to the race and back. With raceOnly it returns at the finish and
// leaves the result screens open; otherwise it ends in the menu, ready for the next leg.
bool Journey::State::RaceFromMenu(bool raceOnly) {
  const double t = options.stepSeconds;
  // The start button is on the lobby's tab.
  if (!screen::StartButton()) {
    if (std::string why = TapThroughPopups([] { return en::GameObject::Find("LobbyTab"); }); !why.empty()) {
      Stop("start button", "cannot tap the lobby tab: " + why);
      return false;
    }
  }
  if (!WaitFor([&] { return screen::StartButton() != nullptr; }, t)) {
    Stop("start button", "the menu shows no start button");
    return false;
  }
  // Views and their tweens settle before the finger comes down.
  if (!IdleFrames(60)) {
    Stop("start button", "interrupted");
    return false;
  }
  // Passed as a lookup, not as an object, so the button can be found anew once a popup over it has
  // been closed.
  if (std::string why = TapThroughPopups(&screen::StartButton); !why.empty()) {
    Stop("start button", "cannot tap it: " + why);
    return false;
  }
  Step("start button", "tapped");
  if (!RaceLeg("race")) return false;
  if (raceOnly) return true;
  if (!Results()) return false;
  // Both are needed: a start button found while the race scene is still loaded does not yet mean
  // the race is over and cleared away.
  if (!WaitFor([&] { return screen::StartButton() != nullptr && !en::SceneManager::IsSceneLoaded("RaceScene"); },
               t)) {
    Stop("menu", "the menu did not come back after the race");
    return false;
  }
  Settle();
  Step("menu", "back in the menu, " + ProfileText());
  return true;
}

}  // namespace app
