/*
 * Turns pointer events into button, toggle and trigger callbacks, each gated by the widget's
 * interactability. Pointer handlers lead into Click or the Execute methods, which code may also
 * call directly. A toggle reports being switched on to its group, which then switches the other
 * toggles off through the same SetIsOn.
 */
#include "platform/ui/button.h"

#include "platform/engine/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

void ButtonTrigger::Invoke() const {
  if (!Enabled) return;
  // Enabled gates both outputs. Action runs first and may be empty. Before `::`, GameEvents is
  // looked up as a type or namespace, so the list of the same name does not hide it.
  if (Action) Action();
  for (const std::string& name : GameEvents) GameEvents::Send(name);
}

bool Selectable::IsInteractable() const {
  return interactable_ && IsActiveAndEnabled() && CanvasGroup::AllowsInteraction(GetGameObject());
}

void Selectable::DescribeState(std::string& out) const {
  // The widget's own flag hides the group's: with both off only "false" is printed. An inactive
  // widget prints neither.
  if (!interactable_) out += " interactable=false";
  else if (!CanvasGroup::AllowsInteraction(GetGameObject())) out += " interactable=group-off";
}

void Selectable::OnEnable() { detail::UiSystem::Get(); }

void Button::Click() {
  if (IsInteractable()) onClick.Invoke();
}
void Button::OnPointerClick(PointerEventData&) { Click(); }
std::unique_ptr<engine::Component> Button::Clone() const {
  // The copy starts without click listeners, whereas UIButton's clone takes its triggers along.
  auto c = std::make_unique<Button>();
  CopyTo(*c);
  return c;
}

void UIButton::ExecuteClick() {
  if (IsInteractable()) OnClick.Invoke();
}
void UIButton::ExecutePointerDown() {
  if (IsInteractable()) OnPress.Invoke();
}
void UIButton::OnPointerDown(PointerEventData&) { ExecutePointerDown(); }
// The event system sends this to the pressed object wherever the pointer is released, and before
// the click, so OnRelease precedes OnClick.
void UIButton::OnPointerUp(PointerEventData&) {
  if (IsInteractable()) OnRelease.Invoke();
}
void UIButton::OnPointerClick(PointerEventData&) { ExecuteClick(); }
std::unique_ptr<engine::Component> UIButton::Clone() const {
  auto c = std::make_unique<UIButton>();
  CopyTo(*c);
  c->ButtonCategory = ButtonCategory;
  c->ButtonName = ButtonName;
  c->OnClick = OnClick;
  c->OnPress = OnPress;
  c->OnRelease = OnRelease;
  return c;
}

// ---- Toggle

void Toggle::SetIsOn(bool on, bool notify) {
  if (on == isOn_) return;
  // Stored before the group is told, so listeners of the toggles being switched off already see
  // this one on. Switching from A to B reports A off, then B on.
  isOn_ = on;
  if (on)
    if (ToggleGroup* g = group_.Get()) g->NotifyOn(this);
  if (notify) onValueChanged.Invoke(on);
}

void Toggle::SetGroup(ToggleGroup* group) {
  // Leaving the old group first keeps a toggle from being listed twice when the same group is set
  // again.
  if (ToggleGroup* old = group_.Get())
    std::erase_if(old->toggles_, [this](const engine::WeakRef<Toggle>& t) { return t.Get() == this; });
  group_ = engine::WeakRef<ToggleGroup>(group);
  if (group) {
    group->toggles_.push_back(engine::WeakRef<Toggle>(this));
    // A toggle that joins while on wins over the one already on.
    if (isOn_) group->NotifyOn(this);
  }
}

void Toggle::Click() {
  if (!IsInteractable()) return;
  // Runs before the group check, so tapping the toggle that must stay on still fires OnClick but
  // changes no value.
  OnClick.Invoke();
  ToggleGroup* g = group_.Get();
  if (isOn_ && g && !g->allowSwitchOff) return;
  SetIsOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) { Click(); }

void Toggle::DescribeState(std::string& out) const {
  out += isOn_ ? " on" : " off";
  Selectable::DescribeState(out);
}

std::unique_ptr<engine::Component> Toggle::Clone() const {
  auto c = std::make_unique<Toggle>();
  CopyTo(*c);
  c->isOn_ = isOn_;
  c->OnClick = OnClick;
  return c;
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> out;
  for (const auto& t : toggles_)
    if (Toggle* p = t.Get()) out.push_back(p);
  return out;
}

Toggle* ToggleGroup::ActiveToggle() const {
  for (Toggle* t : Toggles())
    if (t->IsOn()) return t;
  return nullptr;
}

void ToggleGroup::NotifyOn(Toggle* on) {
  // Toggles() returns a separate list, so a listener that moves a toggle to another group does not
  // disturb this loop.
  for (Toggle* t : Toggles())
    if (t != on && t->IsOn()) t->SetIsOn(false);
}

std::unique_ptr<engine::Component> ToggleGroup::Clone() const {
  auto c = std::make_unique<ToggleGroup>();
  c->allowSwitchOff = allowSwitchOff;
  return c;
}

}  // namespace platform::ui
