/*
 * Shows and hides the parts of the race HUD on request. Bars and panels are switched directly,
 * while a hint is hidden by an animator trigger and its object stays active. A hint's visibility
 * therefore has to be read from the object, the pending trigger and the animator state together,
 * which IsHintShown does for DescribeState.
 */
#include "race/ui_race.h"

#include "platform/engine/transform.h"
#include "platform/ui/animator.h"

namespace race {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {

constexpr const char* kHideTrigger = "Hide";

void SetActive(pe::GameObject* go, bool on) {
  if (go) go->SetActive(on);
}

}  // namespace

void UiRace::Start() {
  if (auto* label = _expText.Get()) label->SetText("0");
}

void UiRace::StartCountdown(double) {
  if (auto* counter = _counter.Get()) counter->SetActive(true);
}

void UiRace::ShowProgress() {
  if (auto* slider = _slider.Get()) SetActive(slider->GetGameObject(), true);
}

void UiRace::HideProgress() {
  if (auto* slider = _slider.Get()) SetActive(slider->GetGameObject(), false);
}

void UiRace::ShowExp() {
  // Switches the label's parent, so the whole counter panel goes with the number. A label without
  // a parent changes nothing.
  if (auto* label = _expText.Get())
    if (pe::Transform* panel = label->GetGameObject()->GetTransform()->Parent()) SetActive(panel->GetGameObject(), true);
}

void UiRace::HideExp() {
  if (auto* label = _expText.Get())
    if (pe::Transform* panel = label->GetGameObject()->GetTransform()->Parent()) SetActive(panel->GetGameObject(), false);
}

void UiRace::UpdateExpText(std::string_view text) {
  if (auto* label = _expText.Get()) label->SetText(text);
}

void UiRace::UpdateProgress(float value) {
  if (auto* slider = _slider.Get()) slider->InstantSetValue(value);
}

void UiRace::ShowHint(const pe::WeakRef<pe::GameObject>& hint) {
  pe::GameObject* go = hint.Get();
  if (!go) return;
  // A hint shown again after a hide starts over, its hiding given up.
  if (auto* animator = go->GetComponent<pu::Animator>()) {
    // Drops a hide that was asked for but not yet acted on; left set, it could hide the hint just
    // shown.
    animator->ResetTrigger(kHideTrigger);
    // Resetting the trigger does not undo a hide the animator has already carried out, so the
    // state is moved back by hand.
    if (animator->GetCurrentAnimatorStateInfo(0).name == kHiddenState) animator->SetCurrentState(kShownState);
  }
  go->SetActive(true);
}

void UiRace::HideHint(const pe::WeakRef<pe::GameObject>& hint) {
  pe::GameObject* go = hint.Get();
  if (!go) return;
  // A hint without an animator ignores the request and stays on screen.
  if (auto* animator = go->GetComponent<pu::Animator>()) animator->SetTrigger(kHideTrigger);
}

bool UiRace::IsHintShown(const pe::WeakRef<pe::GameObject>& hint) {
  pe::GameObject* go = hint.Get();
  if (!go || !go->ActiveSelf()) return false;
  auto* animator = go->GetComponent<pu::Animator>();
  // Without an animator the active flag alone decides. With one, the trigger test covers the time
  // between asking for the hide and the animator entering the hidden state.
  return !animator ||
         (!animator->IsTriggerSet(kHideTrigger) && animator->GetCurrentAnimatorStateInfo(0).name != kHiddenState);
}

void UiRace::DescribeState(std::string& out) const {
  std::string shown;
  auto add = [&](const pe::WeakRef<pe::GameObject>& hint, const char* name) {
    if (!IsHintShown(hint)) return;
    // The comma goes in front of every name but the first, and with no hint shown nothing is added
    // to the output.
    if (!shown.empty()) shown += ',';
    shown += name;
  };
  add(_startView, "start");
  add(_tapView, "tap");
  add(_releaseView, "release");
  add(_goodLuckView, "goodluck");
  if (!shown.empty()) out += " hints=" + shown;
}

}  // namespace race
