#pragma once

#include <functional>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/vector2.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/tween.h"
#include "server_api/leaderboard_record.h"
#include "ui/menus/fast_list_controller.h"
#include "ui/menus/menu_context.h"

namespace ui::menus {

class UiLeaderboardItemView;

// Sizes of rectangles that a layout may not have given a size yet.
struct RectTransformExtension {
  // Width and height; when both are 0, the preferred size of its layout group.
  static platform::engine::Vector2 GetProperSize(const platform::ui::RectTransform* rect);
};

// The player's row moving from its old place to its new one in a period's
// list: a copy of the row lifts out, the list scrolls under it while its place
// number counts, and the copy settles into the new row. Sits on the list's
// object; waits are in real time, moves in tween (scaled) time.
class LeaderboardPlaceAnimation : public platform::engine::Component, public WithMenuContext {
 public:
  // Places beyond the rows the list holds take the outside animation.
  static constexpr int kListRows = 100;

  // A leaderboard row (UiLeaderboardItemView).
  const platform::engine::Prefab* _itemPrefab = nullptr;
  platform::engine::WeakRef<platform::engine::GameObject> _item;
  platform::engine::WeakRef<platform::ui::RectTransform> _itemRect;
  // The list's viewport; the first child of this object unless set.
  platform::engine::WeakRef<platform::ui::RectTransform> _scrollRect;
  platform::engine::WeakRef<FastListController> _fastList;
  int _newPlace = 0, _oldPlace = 0;
  server_api::LeaderboardRecord _selfResut;

  // Both places are row indices (place minus 1).
  void Init(int newPlace, int oldPlace, const server_api::LeaderboardRecord& selfResut, float delay);
  // From Init until the copy has settled (or the outside row started counting).
  bool Running() const { return running_; }

 protected:
  void Awake() override;
  std::unique_ptr<platform::engine::Component> Clone() const override;

 private:
  void StartInList();
  void OnReachedOldPlace();
  void StartAnim();
  void EndVariant();
  void Settle();
  void Finish();
  void StartOutside();
  void Abort(const char* why);
  UiLeaderboardItemView* ItemView() const;
  // A call after `seconds`, in real time or in tween time; dropped with this component.
  void After(float seconds, bool realTime, std::function<void()> call);

  bool running_ = false;
  float h_ = 0.0f, v_ = 0.0f;
  int n_ = 0;
};

}  // namespace ui::menus
