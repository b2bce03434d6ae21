/*
 * Drives a prize tile: its level text, progress bar, town picture and the description popup opened
 * by a click. SetType hooks a listener to the bar that moves the particle force field along with
 * the progress, and SetDisableState unhooks it once the prize is reached.
 */
#include "ui/menus/ui_prize_item.h"

#include <string>

#include "platform/ui/popup.h"
#include "ui/menus/level_progress_controller.h"
#include "ui/menus/ui_prize_popup.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;

void UiPrizeItem::SetType(bool prizeForLevel, PrizeType prizeType, int ind) {
  type = prizeType;
  prizeInd = ind;
  if (slider) {
    slider->InstantSetValue(0);
    pe::WeakRef<UiPrizeItem> self(this);
    progressListener_ = slider->OnProgressChanged.Connect([self](float) {
      if (!self || !self->particleForceField || !self->slider) return;
      auto* itemRect = pu::RectTransform::Of(self->GetGameObject());
      auto* barRect = pu::RectTransform::Of(self->slider->GetGameObject());
      const float x = (itemRect->SizeDelta().x - barRect->OffsetMax().y) * self->slider->Value();
      self->particleForceField->SetAnchoredPosition({x, 0});
    });
  }
  // Level objects are switched on here and never off, so a tile set up without a level keeps the
  // state they had.
  if (prizeForLevel)
    for (auto& go : levelObject)
      if (go) go->SetActive(true);
}

void UiPrizeItem::SetLevel(int value) {
  level = value;
  if (levelText) levelText->SetText(std::to_string(value));
}

void UiPrizeItem::SetExp(float value) {
  // Exactly 1 marks the prize as reached. The listener is dropped before the bar is filled, so
  // this last change no longer moves the force field.
  if (value == 1.0f) SetDisableState();
  if (slider) slider->InstantSetValue(value);
}

void UiPrizeItem::SetTownVariant(int value) {
  // Variants count from 1: value 1 takes sprite 0. A value out of range leaves both pictures as
  // they were.
  if (value < 1 || value > static_cast<int>(townSpriteVariants.size())) return;
  if (prizeSprite) prizeSprite->SetSprite(townSpriteVariants[value - 1]);
  if (prizeDoneSprite && value <= static_cast<int>(townSpriteDoneVariants.size()))
    prizeDoneSprite->SetSprite(townSpriteDoneVariants[value - 1]);
}

void UiPrizeItem::SetDisableState() {
  progressListener_.Disconnect();
}

// The content is filled in before the popup is shown, and closing by a click on the overlay is
// enabled when the show has finished.
void UiPrizeItem::OnItemClick() {
  pu::Popup* popup = pu::Popup::GetPopup(LevelProgressController::DESCRIPTION_POPUP);
  if (!popup) return;
  if (auto* content = popup->GetGameObject()->GetComponentInChildren<UiPrizePopup>(true))
    content->InitDescription(type, prizeInd, level);
  pe::WeakRef<pu::Popup> weak(popup);
  popup->OnShowFinished = [weak] {
    if (weak) weak->HideOnClickOverlay = true;
  };
  popup->Show();
}

}  // namespace ui::menus
