#pragma once

#include <memory>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/button.h"

namespace platform::ui {

class ToggleGroup;

// An on/off switch. A tap (or Click()) runs the OnClick action and flips it;
// in a group that allows no "all off", a tap on the one that is on keeps it on.
class Toggle : public Selectable, public IPointerClickHandler {
 public:
  UiAction<bool> onValueChanged;
  ButtonTrigger OnClick;

  bool IsOn() const { return isOn_; }
  // Sets the value; `notify` raises onValueChanged when it changes.
  void SetIsOn(bool on, bool notify = true);
  ToggleGroup* Group() const { return group_.Get(); }
  void SetGroup(ToggleGroup* group);
  // Clicks it as a tap would.
  void Click();

  void OnPointerClick(PointerEventData& e) override;
  const char* Kind() const override { return "Toggle"; }
  void DescribeState(std::string& out) const override;

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  bool isOn_ = false;
  engine::WeakRef<ToggleGroup> group_;
};

// Keeps at most one toggle of the group on.
class ToggleGroup : public engine::Component {
 public:
  bool allowSwitchOff = false;

  std::vector<Toggle*> Toggles() const;
  Toggle* ActiveToggle() const;
  void NotifyOn(Toggle* on);

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  friend class Toggle;
  std::vector<engine::WeakRef<Toggle>> toggles_;
};

}  // namespace platform::ui
