#pragma once

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_action.h"
#include "platform/ui/ui_element.h"

namespace platform::ui {

// Base of the widgets a pointer can operate. Not interactable when its own
// flag is off or a canvas group above it is not interactable.
class Selectable : public engine::Component, public UiElement {
 public:
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }
  // Its own flag, the canvas groups above it and its active state.
  bool IsInteractable() const;
  void DescribeState(std::string& out) const override;

 protected:
  void OnEnable() override;
  void CopyTo(Selectable& c) const { c.interactable_ = interactable_; }

 private:
  bool interactable_ = true;
};

// The plain button: any number of click listeners, removed all at once.
//   button->onClick.AddListener([] { ... });
class Button : public Selectable, public IPointerClickHandler {
 public:
  UiAction<> onClick;

  // Clicks it as a tap would (nothing when not interactable).
  void Click();
  void OnPointerClick(PointerEventData& e) override;
  const char* Kind() const override { return "Button"; }

 protected:
  std::unique_ptr<engine::Component> Clone() const override;
};

// The framework's button: one action per trigger, replaced on assignment.
//   uiButton->OnClick.Action = [] { ... };
//   uiButton->OnPress.Action = [] { ... };   // the pointer-down trigger
class UIButton : public Selectable, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
 public:
  std::string ButtonCategory;
  std::string ButtonName;
  ButtonTrigger OnClick;
  ButtonTrigger OnPress;    // pointer down
  ButtonTrigger OnRelease;  // pointer up

  void ExecuteClick();
  void ExecutePointerDown();
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerClick(PointerEventData& e) override;
  const char* Kind() const override { return "UIButton"; }

 protected:
  std::unique_ptr<engine::Component> Clone() const override;
};

}  // namespace platform::ui
