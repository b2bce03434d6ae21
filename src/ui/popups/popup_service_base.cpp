/*
 * Installs show and hide callbacks on a popup by assignment, replacing a callback set there
 * earlier.
 */
#include "ui/popups/popup_service_base.h"

#include "core/event_controller.h"
#include "core/event_message.h"

namespace ui::popups {

void HideOnOverlayAfterShow(platform::ui::Popup& popup) {
  // A weak reference lets the callback find out that the popup is gone.
  platform::engine::WeakRef<platform::ui::Popup> p(&popup);
  popup.OnShowFinished = [p] {
    if (p.IsAlive()) p->HideOnClickOverlay = true;
  };
}

void RaisePopupClosedOnHide(platform::ui::Popup& popup) {
  popup.OnHideFinished = [] { core::EventController::Invoke(core::EventMessage::OnPopupClosed); };
}

}  // namespace ui::popups
