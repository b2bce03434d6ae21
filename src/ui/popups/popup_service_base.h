#pragma once

#include <string>
#include <utility>

#include "interfaces/ui/popups/i_popup.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/ui/popup.h"

namespace ui::popups {

// Hooks most popups share.
// From the end of its show on, a tap on the overlay hides the popup.
void HideOnOverlayAfterShow(platform::ui::Popup& popup);
// The end of its hide raises "OnPopupClosed" (the queue hands over).
void RaisePopupClosedOnHide(platform::ui::Popup& popup);

// A popup instance that exists and has not finished hiding.
inline bool IsLiveInstance(const platform::engine::WeakRef<platform::ui::Popup>& popup) {
  return popup.IsAlive() && !popup->IsHidden();
}

// The shape every popup service shares, over its key interface: open while
// its instance exists; a show while open is dropped; the arguments are read
// before anything is made, so a wrong one (std::bad_any_cast) shows nothing;
// a name missing from the popup database leaves the service closed.
template <class Key>
class BasicPopupService : public Key {
 public:
  platform::engine::GameObject* Popup() const override { return IsOpen() ? _popup->GetGameObject() : nullptr; }
  // The instance exists and its hide has not finished (after that it only
  // waits for the end of the frame to go, and the next request may open).
  bool IsOpen() const { return IsLiveInstance(_popup); }

  void ShowPopup(const PopupArgs& args) override {
    if (IsOpen()) return;
    ReadArgs(args);
    if (!BeforeShow()) return;
    _popup = platform::engine::WeakRef<platform::ui::Popup>(platform::ui::Popup::GetPopup(PopupName()));
    if (!_popup.IsAlive()) return;
    SetPopup(*_popup);
    if (!_popup.IsAlive()) return;
    StopTasksOnHide(*_popup);
    _popup->Show();
  }

  void HidePopup() override {
    StopTasks();
    if (_popup.IsAlive() && _popup->GetGameObject()->ActiveInHierarchy()) _popup->Hide();
    _popup = nullptr;
  }

  void Dispose() override {}

 protected:
  // The database name of the popup (may depend on the arguments).
  virtual std::string PopupName() const = 0;
  virtual void ReadArgs(const PopupArgs& args) = 0;
  // A last say before the instance is made: it is made only when true.
  virtual bool BeforeShow() { return true; }
  // Fills the view, binds the buttons and sets the hooks; the base shows it.
  virtual void SetPopup(platform::ui::Popup& popup) = 0;
  virtual void StopTasks() {}

  // The view component of the open instance, or nullptr.
  // However the popup goes (an overlay tap, its own button), its service's
  // tasks go with it; the hide-started hook SetPopup gave runs first.
  void StopTasksOnHide(platform::ui::Popup& popup) {
    popup.OnHideStarted = [inner = std::move(popup.OnHideStarted), life = this->Lifetime(), this] {
      if (inner) inner();
      if (!life.expired()) StopTasks();
    };
  }

  template <class V>
  V* View() const {
    return _popup.IsAlive() ? _popup->GetGameObject()->template GetComponentInChildren<V>(true) : nullptr;
  }

  platform::engine::WeakRef<platform::ui::Popup> _popup;
};

}  // namespace ui::popups
