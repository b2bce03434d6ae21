#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "server_api/chest_item.h"
#include "server_api/trelk_table_chests_item.h"

namespace services {

// One of the menu's four chest slots: which state object shows, the chest
// models on its anchors, its countdown text and its button.
class ChestSlot : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::engine::GameObject> available;
  platform::engine::WeakRef<platform::engine::GameObject> unavailable;
  platform::engine::WeakRef<platform::engine::GameObject> unlocking;
  platform::engine::WeakRef<platform::engine::GameObject> ready;
  platform::engine::WeakRef<platform::engine::GameObject> vip;
  platform::engine::WeakRef<platform::ui::UIButton> button;
  platform::engine::WeakRef<platform::ui::Label> timer;
  std::vector<platform::engine::WeakRef<platform::engine::Transform>> chestSlots;

  // row may be missing: the slot then shows its state but no model.
  void Init(std::shared_ptr<server_api::ChestItem> chest, std::optional<server_api::TrelkTableChestsItem> row);
  void InitVip();
  void UpdateTime(int seconds);
  void SetChest();
  void ClearChest();
  void RemoveState();
  void SetUnavailableState();
  void LockSlot();
  void UnlockSlot();
  // Replaces the button's click action (empty: none).
  void SetClickAction(std::function<void()> action);

  bool Locked() const { return _locked; }
  const std::shared_ptr<server_api::ChestItem>& Chest() const { return _chest; }
  const std::optional<server_api::TrelkTableChestsItem>& Row() const { return _row; }

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<ChestSlot>(); }

 private:
  static void Show(const platform::engine::WeakRef<platform::engine::GameObject>& object, bool shown);

  std::shared_ptr<server_api::ChestItem> _chest;
  std::optional<server_api::TrelkTableChestsItem> _row;
  bool _locked = false;
};

}  // namespace services
