/*
 * Drives one slot's display: its state objects, a model copy under each live anchor, a timer and a
 * button. Init stores the chest, rebuilds the model and picks the state. LockSlot overrides that
 * choice: while the lock holds, Init still swaps the model but leaves the unavailable state
 * showing until UnlockSlot.
 */
#include "services/chest_slot.h"

#include "platform/ui/ui_events.h"
#include "services/chest_prefab_storage_so.h"
#include "services/countdown_text.h"

namespace services {

namespace engine = platform::engine;

void ChestSlot::Show(const engine::WeakRef<engine::GameObject>& object, bool shown) {
  if (object.IsAlive()) object->SetActive(shown);
}

void ChestSlot::RemoveState() {
  for (const auto* state : {&available, &unavailable, &unlocking, &ready, &vip}) Show(*state, false);
}

void ChestSlot::Init(std::shared_ptr<server_api::ChestItem> chest, std::optional<server_api::TrelkTableChestsItem> row) {
  if (!_locked) RemoveState();
  Show(vip, false);
  _chest = std::move(chest);
  _row = std::move(row);
  SetChest();
  if (_locked || !_chest) return;
  // isOpen is tested before the time, so an open chest shows ready whatever its timeLeft;
  // otherwise 0 shows available and 30 shows unlocking.
  if (_chest->isOpen)
    Show(ready, true);
  else if (_chest->timeLeft <= 0)
    Show(available, true);
  else
    Show(unlocking, true);
}

// Shown on top of the current state, which is not hidden; the next Init or RemoveState takes it
// away.
void ChestSlot::InitVip() { Show(vip, true); }

void ChestSlot::UpdateTime(int seconds) {
  if (timer.IsAlive()) timer->SetText(CountdownText(seconds));
}

void ChestSlot::ClearChest() {
  for (const auto& anchor : chestSlots) {
    if (!anchor.IsAlive()) continue;
    // Counting down keeps the remaining indices valid even if Destroy detaches a child at once.
    for (int i = anchor->ChildCount() - 1; i >= 0; --i)
      if (engine::Transform* child = anchor->GetChild(i)) engine::Object::Destroy(child->GetGameObject());
  }
}

void ChestSlot::SetChest() {
  ClearChest();
  // No row, or an image id outside the models: the slot shows no model.
  if (!_row) return;
  engine::Prefab* model = ChestPrefabStorageSO::ChestPrefab(_row->imageID);
  if (!model) return;
  for (const auto& anchor : chestSlots) {
    if (!anchor.IsAlive()) continue;
    engine::GameObject* copy = engine::Object::Instantiate(model, anchor.Get(), false);
    if (!copy) continue;
    // The menu's copy only shows; its UI game events belong to the popups.
    if (auto* listener = copy->GetComponent<platform::ui::GameEventListener>()) listener->SetEnabled(false);
  }
}

void ChestSlot::SetUnavailableState() {
  RemoveState();
  Show(unavailable, true);
}

void ChestSlot::LockSlot() {
  _locked = true;
  SetUnavailableState();
}

void ChestSlot::UnlockSlot() {
  _locked = false;
  Show(unavailable, false);
  Show(available, true);
}

void ChestSlot::SetClickAction(std::function<void()> action) {
  if (button.IsAlive()) button->OnClick.Action = std::move(action);
}

}  // namespace services
