#pragma once

#include "platform/engine/object.h"
#include "platform/ui/rect_transform.h"
#include "race/ui_match_making.h"
#include "race/ui_race.h"
#include "race/ui_result_personal.h"
#include "race/ui_results.h"

namespace race {

// The race scene's screens, built in code: the views "Race", "Results",
// "ResultsTop" and "ResultsPersonal" of category "Vireka", all hidden, with
// their components wired and the row templates registered.
struct RaceScreens {
  static constexpr const char* CATEGORY = "Vireka";
  static constexpr const char* RESULT_ROW = "RaceScreens/ResultRow";
  static constexpr const char* LEFT_ROW = "RaceScreens/LeftRow";
  static constexpr const char* RACING_ROW = "RaceScreens/RacingRow";

  platform::engine::WeakRef<UiRace> race;
  platform::engine::WeakRef<UiResults> results;
  platform::engine::WeakRef<UiResultPersonal> personal;

  // Under `canvas` (a screen-sized root); registers the row templates with
  // the engine's resources when they are missing.
  static RaceScreens Build(platform::ui::RectTransform* canvas);
  static void RegisterRowTemplates();
};

// The menu's matchmaking screen: the views "MatchMaking" and
// "MatchMakingTop", hidden, under an always-active holder that carries
// `UiMatchMaking` so that it hears the bus while its views are hidden.
struct MatchmakingScreen {
  platform::engine::WeakRef<UiMatchMaking> screen;
  platform::engine::WeakRef<UiMatchMakingTop> top;

  static MatchmakingScreen Build(platform::ui::RectTransform* canvas);
};

}  // namespace race
