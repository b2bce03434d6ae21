#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/ui_element.h"

namespace race {

// The race HUD: countdown display, progress bar, coin counter and the
// start, tap, release and good-luck hints. Hints are shown by switching
// their object on and hidden through their animator's "Hide" trigger, whose
// animation belongs to the hint's template.
class UiRace : public platform::engine::Component, public platform::ui::UiElement {
 public:
  // The hint animators' states: on screen, and on the way out after "Hide".
  static constexpr const char* kShownState = "Shown";
  static constexpr const char* kHiddenState = "Hidden";

  platform::engine::WeakRef<platform::ui::Label> _expText;  // its parent is the counter's panel
  platform::engine::WeakRef<platform::ui::ProgressBar> _slider;
  platform::engine::WeakRef<platform::engine::GameObject> _startView;
  platform::engine::WeakRef<platform::engine::GameObject> _tapView;
  platform::engine::WeakRef<platform::engine::GameObject> _releaseView;
  platform::engine::WeakRef<platform::engine::GameObject> _goodLuckView;
  platform::engine::WeakRef<platform::engine::GameObject> _counter;

  // The time is the shared start time; the display runs by itself.
  void StartCountdown(double time);
  void ShowProgress();
  void HideProgress();
  void ShowExp();
  void HideExp();
  void UpdateExpText(std::string_view text);
  void UpdateProgress(float value);

  void ShowStartView() { ShowHint(_startView); }
  void HideStartView() { HideHint(_startView); }
  void ShowTapView() { ShowHint(_tapView); }
  void HideTapView() { HideHint(_tapView); }
  void ShowReleaseView() { ShowHint(_releaseView); }
  void HideReleaseView() { HideHint(_releaseView); }
  void ShowGoodLuck() { ShowHint(_goodLuckView); }
  void HideGoodLuck() { HideHint(_goodLuckView); }

  // Shown and neither asked to hide nor hiding.
  static bool IsHintShown(const platform::engine::WeakRef<platform::engine::GameObject>& hint);

  const char* Kind() const override { return "RaceHud"; }
  // Lists the hints on screen (" hints=start,tap").
  void DescribeState(std::string& out) const override;

 protected:
  void Start() override;

 private:
  static void ShowHint(const platform::engine::WeakRef<platform::engine::GameObject>& hint);
  static void HideHint(const platform::engine::WeakRef<platform::engine::GameObject>& hint);
};

}  // namespace race
