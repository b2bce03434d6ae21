/*
 * Declares the leaderboard row and the screen that feeds it. The screen keeps its lists,
 * animations, records and places in arrays indexed by period, while a row holds only what it
 * currently shows and the state of its place animation. Row data travels as std::any through the
 * recycling list, so both sides must agree on LeaderboardRecord as the type.
 */
#pragma once

#include <any>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "server_api/leaderboard_record.h"
#include "interfaces/services/leaderboard_period.h"
#include "ui/menus/fast_list_controller.h"
#include "ui/menus/fast_list_item.h"
#include "ui/menus/leaderboard_place_animation.h"
#include "platform/ui/tween.h"
#include "ui/menus/ui_leaderboard_top_behaviour.h"

namespace ui::menus {

// One leaderboard row. Its parts are found by name under the row, so a copy
// made by the recycling list finds its own.
class UiLeaderboardItemView : public FastListItem, public WithMenuContext {
 public:
  struct ColorPattern {
    platform::engine::Color primary, secondary, frameColor;
  };
  // Patterns 0 to 2 are for the first three places, 3 for the player and 4 for everyone else.
  std::array<ColorPattern, 5> _colorPatterns{};
  // The place from the last record, counted from 1; it stays the same while the shown number is
  // counting.
  int curentDataPlace = 0;
  // Also tells a finished picture load whether the row still shows the same player.
  std::string avaUrl;
  bool inPlaceAnimMode = false;
  // Places from 1, unlike the fields of the same name in LeaderboardPlaceAnimation, which are row
  // indices.
  int _newPlace = 0, _oldPlace = 0;
  // True from the start of a count until it completes.
  bool updatingPlace = false;
  int place = 0;  // the counting place number

  void SetListItemData(const std::vector<std::any>& list, int index) override;
  void SetListItemData(const std::any& data) override;
  void ModToOutsideElement() override;
  void ActivatePlaceAnimMode(int oldPlace, int newPlace) override;
  void DeactivatePlaceAnimMode() override;
  void ActivateOutsideAnimation(int startPlace, int endPlace) override;
  // Counts the place number from startPlace to endPlace (places from 1).
  void StartPlaceChangeAnim(int startPlace, int endPlace, float time);

  static void BuildRow(platform::engine::GameObject& root);
  static constexpr const char* kRowPrefab = "Menu/LeaderboardRow";

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override;

 private:
  void Fill(const server_api::LeaderboardRecord& record, bool ownRow);
  void ShowPlace(int value);
  void ApplyTransparency();
  bool ownRow_ = false;
  // Kept so that a new count can end the one before.
  platform::ui::Tween placeTween_;
  template <class T>
  T* Part(const char* name) const;
};

// The leaderboard screen: one list per period and the player's places.
class UiLeaderboardBehaviour : public platform::engine::Component {
 public:
  std::array<platform::engine::WeakRef<FastListController>, 3> _listParents;
  std::array<platform::engine::WeakRef<LeaderboardPlaceAnimation>, 3> _placeAnims;
  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> _searchElements;
  // The player's own record for each period, handed to the floating row.
  std::array<server_api::LeaderboardRecord, 3> self{};
  // The places last celebrated or saved, 0 for none; a current place below one of these counts as
  // a rise.
  std::array<int, 3> _selfPreviousPlace{};
  std::array<int, 3> _selfPlace{};
  services::LeaderboardPeriod currentPeriod = services::LeaderboardPeriod::exp_7days;
  platform::engine::WeakRef<UiLeaderboardTopBehaviour> uiLeaderboard;
  // Holds back only the scroll that follows a change of period; a direct call to ScrollToMyPos
  // ignores it.
  bool lockScroll = false;

  void OnLeaderboardOpen();
  void OnLeaderboardMenuClick() { ScrollToMyPos(currentPeriod); }
  void OnPeriodChangeClick(services::LeaderboardPeriod period);
  void ScrollToMyPos(services::LeaderboardPeriod period);
  void OnPositonUp(services::LeaderboardPeriod period, float delay);
  void UnlockScroll() { lockScroll = false; }
  void OnLeaderboardReceived(services::LeaderboardPeriod period);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // Cleared in OnDestroy, so that no event reaches a destroyed screen.
  platform::engine::Subscriptions subscriptions_;
};

// The "Leaderboard" view's content under `view`, its components on `holder`.
void BuildLeaderboardScreen(platform::engine::GameObject* holder, platform::engine::GameObject* view);

}  // namespace ui::menus
