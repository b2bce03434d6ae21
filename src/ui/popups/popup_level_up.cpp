/*
 * Shows a new level with its chest, and plays the flight of a won chest into its slot. The
 * services pass their arguments to the views, which create the chest model. The flight runs in
 * steps: Init hides the model, a delayed callback shows it and starts the animation, and a game
 * event closes the popup.
 */
#include "ui/popups/popup_level_up.h"

#include "core/coroutine_controller.h"
#include "platform/engine/game_object.h"
#include "platform/ui/popup.h"
#include "ui/popups/card_item.h"
#include "ui/popups/popup_args.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;

void PopupLevelUp::Init(const std::string& level, const std::optional<server_api::TrelkTableChestsItem>& tableChest) {
  if (levelText.IsAlive()) levelText->SetText(level);
  // Without a chest row the image id falls back to 0.
  CreateChestModel(tableChest ? tableChest->imageID : 0, chestContainer.Get());
}

void PopupLevelUpService::ReadArgs(const PopupArgs& args) {
  _tableChest = RecordArg<server_api::TrelkTableChestsItem>(args, 0);
  _level = ValueArg<int>(args, 1);
}

void PopupLevelUpService::SetPopup(pu::Popup& popup) {
  if (auto* view = View<PopupLevelUp>()) view->Init(std::to_string(_level), _tableChest);
  HideOnOverlayAfterShow(popup);
  RaisePopupClosedOnHide(popup);
}

void PopupGetChest::Init(int chestImageId, int chestSlotId) {
  _chestSlotId = chestSlotId;
  // Connected before the flight can start, so its closing event is not missed.
  if (gameEvents.IsAlive())
    events_ = gameEvents->Event.Connect([this](const std::string& name) { OnGameEvent(name); });
  pe::GameObject* model = CreateChestModel(chestImageId, chestSlot.Get());
  _chestObject = pe::WeakRef<pe::GameObject>(model);
  if (model) model->SetActive(false);
  // The wait may outlast the popup, so the callback holds a weak reference instead of this.
  pe::WeakRef<PopupGetChest> self(this);
  core::CoroutineController::WaitForSeconds(
      [self] {
        if (!self.IsAlive() || !self->_chestObject.IsAlive()) return;
        self->_chestObject->SetActive(true);
        // The slot id picks the animation: slot 2 plays "ChestFlight2".
        if (self->slotAnimator.IsAlive()) self->slotAnimator->Play("ChestFlight" + std::to_string(self->_chestSlotId));
      },
      kFlightDelay);
}

void PopupGetChest::OnGameEvent(const std::string& eventName) {
  // A partial match is enough, so "ShakeChestSlot2" closes the popup as well as the bare name.
  if (eventName.find("ShakeChestSlot") == std::string::npos) return;
  if (auto* popup = GetGameObject()->GetComponent<pu::Popup>()) popup->Hide(true);
}

void PopupGetChestService::ReadArgs(const PopupArgs& args) {
  chestImageId_ = ValueArg<int>(args, 0);
  chestSlotId_ = ValueArg<int>(args, 1);
}

void PopupGetChestService::SetPopup(pu::Popup&) {
  if (auto* view = View<PopupGetChest>()) view->Init(chestImageId_, chestSlotId_);
}

}  // namespace ui::popups
