#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/resources.h"
#include "platform/ui/event_system.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A popup instance made from the popup database. It starts hidden; Show()
// animates it in. After its hide finishes it destroys itself, and every
// handle to it then reads as dead (at the end of that frame).
//   WeakRef<Popup> p = Popup::GetPopup("PopupNoEnergy");
//   if (p) { p->OnHideFinished = [] { ... }; p->Show(); }
class Popup : public UiAnimatedElement {
 public:
  // A tap on the overlay hides the popup while this is on.
  bool HideOnClickOverlay = false;

  const std::string& PopupName() const { return popupName_; }
  // The full-screen overlay behind the content.
  engine::GameObject* Overlay() const { return overlay_.Get(); }
  // The node the content goes in.
  engine::GameObject* Container() const { return container_.Get(); }

  // A fresh instance of the named popup under the popup canvas, hidden;
  // nullptr (and a logged line) when the name is not in the database.
  static Popup* GetPopup(std::string_view name);
  // Called by the overlay.
  void OnOverlayClick();

  const char* Kind() const override { return "Popup"; }
  void DescribeState(std::string& out) const override;

 protected:
  void AfterHideFinished() override;
  // A popup hidden before it was ever shown goes too (no hooks run).
  void HideWhileHidden() override;

 private:
  friend class PopupDatabase;
  std::string popupName_;
  engine::WeakRef<engine::GameObject> overlay_;
  engine::WeakRef<engine::GameObject> container_;
};

// The popup templates by exact name (Cyrillic letters included). A template
// is a builder that fills the popup's root: the root already carries a
// full-screen rectangle, the Popup component, an "Overlay" child and a
// "Container" child; the builder adds the content and the view component.
class PopupDatabase {
 public:
  static void Register(std::string name, engine::PrefabBuilder builder);
  static bool Contains(std::string_view name);
  // Every registered popup name, in byte order.
  static std::vector<std::string> Names();
  // The resource path a popup is kept under.
  static std::string PathOf(std::string_view name);
};

// The overlay's tap receiver.
class PopupOverlay : public engine::Component, public IPointerClickHandler {
 public:
  void OnPointerClick(PointerEventData& e) override;
};

}  // namespace platform::ui
