#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "interfaces/ui/menus/plural_case.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/label.h"
#include "platform/ui/toggle.h"
#include "interfaces/services/leaderboard_period.h"
#include "ui/menus/menu_context.h"

namespace ui::menus {

// The leaderboard header: the period toggles and the countdown to the end of
// the run. Its plural rule also serves the shop and popups.
class UiLeaderboardTopBehaviour : public platform::engine::Component, public WithMenuContext {
 public:
  platform::engine::WeakRef<platform::ui::Label> _timeLeftText;
  std::array<platform::engine::WeakRef<platform::ui::Toggle>, 3> _toggles;

  // The plural form index of n: 0 ("1 day"), 1 ("2 days") or 2 ("5 days").
  static int GetCase(int n) { return PluralCase(n); }
  // "Tournament ends in 2 days" for a run ending at endTS, seen at now (Unix seconds).
  static std::string TimeLeftText(std::int64_t endTS, std::int64_t now);

  void OnToggleClick(services::LeaderboardPeriod period, bool isOn);
  void ChangePeriod(services::LeaderboardPeriod period, platform::engine::Component* host);
  void OnLeaderboardReceived(services::LeaderboardPeriod period);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  platform::engine::Routine Countdown(std::int64_t endTS);
  platform::engine::RoutineHandle countdown_;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::menus
