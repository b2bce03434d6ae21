#pragma once

// The journey's working state, shared by the files that hold its parts: the
// legs (journey_race.cpp, journey_menu.cpp), the frames and taps
// (journey_screen.cpp) and the report (journey_report.cpp). Engine objects
// are never kept here or in a leg across a frame except through WeakRef:
// any frame may unload the scene that holds them.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/journey.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/ui/ui_dump.h"

namespace race {
class CarController;
}
namespace ui::popups {
class PopupOpenChestCommon;
}

namespace app {

struct Journey::State {
  JourneyOptions options;
  JourneyResult result;
  FrameDriver* driver = nullptr;
  double started = 0.0;

  // Bus events seen so far.
  int connected = 0;
  int authorized = 0;
  int tablesLoaded = 0;
  int dataLoaded = 0;
  int connectionFailed = 0;
  int mainLoaded = 0;
  int userInfo = 0;
  int carInfo = 0;
  int chestInfo = 0;
  int searchFailed = 0;
  bool interruptedNow = false;
  // Finishes of the race under way, by car name, race time.
  double raceStartedAt = -1.0;
  std::vector<std::pair<std::string, double>> finishes;
  // The game server's result of each racer of the race under way.
  struct ServerResult {
    std::int32_t id = 0;
    std::int32_t place = 0;
    std::int32_t timeMs = 0;
  };
  std::vector<ServerResult> serverResults;
  int raceCars = 0;     // cars on the grid of the last race
  int revealCards = 0;  // cards seen in the last reveal's summary

  // Frames (journey_screen.cpp). Each runs no frame, and says false, once
  // the journey is interrupted.
  double Now() const;
  bool Interrupted();
  // The pointer stays up and off every control between the journey's taps.
  void Idle();
  // One frame with whatever input the caller fed.
  bool Frame();
  // One frame with the pointer idle; `n` of them.
  bool IdleFrame();
  bool IdleFrames(int n);
  // Frames until `done` holds; false when the step's time or the journey's
  // runs out, or the journey is interrupted.
  bool WaitFor(const std::function<bool()>& done, double seconds);
  // Frames until nothing has been waited on from the network for a while
  // (answers and what they start have come in), within the step's time.
  void Settle();

  // Taps (journey_screen.cpp). Taps the middle of a control as a finger
  // would: the UI's hit test must find the control there. `control` is read
  // before the tap's frames only. Empty when tapped, else why not.
  std::string TapControl(platform::engine::GameObject* control);
  // Closes the popup over `control` the way a player would (its name when
  // one was closed).
  std::string DismissPopupOver(platform::engine::GameObject* control);
  // Taps a control, first closing the popups that come over it and waiting
  // while the menu holds input for its own sequence. `control` is looked up
  // again after every frame. Empty when tapped.
  std::string TapThroughPopups(const std::function<platform::engine::GameObject*()>& control);

  // The report (journey_report.cpp).
  void Print(const std::string& line);
  // A line under the current step.
  void Note(const std::string& line);
  void Step(const std::string& name, const std::string& detail);
  void Stop(const std::string& at, std::string why);
  // The UI and the showroom as options.dumpUi asks, whole or what changed.
  void DumpUi(bool whole);
  platform::ui::DumpChanges uiChanges;
  void RaceProgress(double raceSeconds, const race::CarController& car);
  void ReadProfile();
  std::string ProfileText();

  // Race legs (journey_race.cpp).
  // The tutorial race on its offline room, as the race runner plays it, for
  // a build without the menu.
  void TutorialRaceWithoutMenu();
  // One race as the player drives it; true once the local car has finished.
  bool RaceLeg(const std::string& name);
  // The race's result screens, through their continue buttons.
  bool Results();
  // The game server's places of the race just run.
  bool ServerPlaces();
  // From the menu's start button through a race (and, unless only the race
  // is asked for, its results back to the menu).
  bool RaceFromMenu(bool raceOnly = false);

  // Menu legs (journey_menu.cpp).
  bool ChestLeg();
  bool GarageLeg();
  // Watches a chest's reveal card by card to its summary and closes it; a
  // closed chest (a level's) is opened first by its own button. Empty when
  // done, else why not.
  std::string PlayReveal(const platform::engine::WeakRef<ui::popups::PopupOpenChestCommon>& reveal,
                         const std::string& step);
  // Closes the popups that come up over the menu (prizes, chests won), as a
  // player would before putting the phone down.
  void CloseWhatComesUp();
};

}  // namespace app
