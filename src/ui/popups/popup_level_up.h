/*
 * Declares two chest popups, each as a view component and a service that fills it. The service
 * copies the arguments into fields in ReadArgs and hands them to the view's Init from SetPopup, so
 * the reading must come first. They end differently: the level-up popup is hidden by the player,
 * while the chest flight listens for a game event and hides its own popup.
 */
#pragma once

#include <optional>
#include <string>

#include "interfaces/ui/popups/i_popup_get_chest_service.h"
#include "interfaces/ui/popups/i_popup_level_up_service.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/animator.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_events.h"
#include "server_api/base_reward.h"
#include "server_api/trelk_table_chests_item.h"
#include "ui/popups/popup_service_base.h"

namespace ui::popups {

// The new level with the chest that comes with it; dismissed by a tap outside.
class PopupLevelUp : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::engine::GameObject> chestContainer;
  platform::engine::WeakRef<platform::ui::Label> levelText;

  void Init(const std::string& level, const std::optional<server_api::TrelkTableChestsItem>& tableChest);
};

class PopupLevelUpService : public BasicPopupService<IPopupLevelUpService> {
 public:
  static constexpr const char* kPopupName = "LevelUpPopupNew";
  std::vector<server_api::BaseReward> _chestReward;
  // May be empty; the popup then still shows the level.
  std::optional<server_api::TrelkTableChestsItem> _tableChest;
  int _level = 0;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;
};

// A chest won in a race flies into its slot; the flight's end event closes it.
class PopupGetChest : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::engine::GameObject> chestSlot;
  platform::engine::WeakRef<platform::ui::Animator> slotAnimator;
  platform::engine::WeakRef<platform::ui::GameEventListener> gameEvents;
  // Kept for the delayed start, which builds the animation's name from it.
  int _chestSlotId = 0;
  // Weak, because the model may be destroyed during the delay; the flight is then skipped.
  platform::engine::WeakRef<platform::engine::GameObject> _chestObject;

  // Seconds between Init and the moment the model appears and the flight starts.
  static constexpr float kFlightDelay = 1.0f;
  void Init(int chestImageId, int chestSlotId);
  void OnGameEvent(const std::string& eventName);

 private:
  // Drops the event subscription together with the component, so the handler is not called on a
  // destroyed one.
  platform::engine::ScopedConnection events_;
};

class PopupGetChestService : public BasicPopupService<IPopupGetChestService> {
 public:
  static constexpr const char* kPopupName = "PopupGetChest";

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  int chestImageId_ = 0;
  int chestSlotId_ = 0;
};

}  // namespace ui::popups
