/*
 * Sets up a paint cell's swatch, lock look and marks, and plays a delayed unlock when the cell
 * belongs to a newly opened group.
 */
#include "ui/menus/ui_color_item.h"

#include "core/coroutine_controller.h"
#include "platform/engine/game_object.h"

namespace ui::menus {

void UiColorItem::Init(const services::CarPaintColor& color, int selectedColor, int openedGroup) {
  carColor = color;
  for (auto& icon : colorIcons)
    if (icon.IsAlive()) icon->color = color.carColor.IconColor;
  SetState(color.available);
  SetSelected(false);
  const bool current = color.colorInd == selectedColor;
  SetSelected(current);
  SetSaved(current);
  // Group 0 means nothing was opened. A matching cell is first shown locked, even if its color is
  // available, and unlocks after kUnlockDelay; the weak reference covers a cell destroyed
  // meanwhile.
  if (openedGroup != 0 && openedGroup == color.groupInd) {
    SetState(false);
    Ref<UiColorItem> self(this);
    core::CoroutineController::WaitForSeconds(
        [self] {
          if (self.IsAlive()) self->StartUnlockAnim();
        },
        kUnlockDelay);
  }
}

void UiColorItem::SetState(bool state) {
  Show(avaliable, state);
  Show(unavaliable, !state);
}

void UiColorItem::StartUnlockAnim() {
  SetState(true);
  Show(unlockAnim, true);
}

}  // namespace ui::menus
