#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/tween.h"
#include "platform/ui/ui_action.h"
#include "platform/ui/ui_element.h"

namespace platform::ui {

class Image;

// A bar between MinValue and MaxValue. SetValue animates to the value over
// AnimationDuration (unscaled time); InstantSetValue jumps. Every change
// raises OnValueChanged (value) and OnProgressChanged (0..1) and fills the
// optional target image.
class ProgressBar : public engine::Component, public UiElement {
 public:
  float MinValue = 0.0f;
  float MaxValue = 1.0f;
  bool WholeNumbers = false;
  float AnimationDuration = 0.5f;
  Ease AnimationEase = Ease::OutQuad;
  engine::WeakRef<Image> FillImage;

  UiAction<float> OnValueChanged;
  UiAction<float> OnProgressChanged;

  float Value() const { return value_; }
  // 0..1 of the range.
  float Progress() const;
  void SetValue(float value);
  void InstantSetValue(float value);
  void SetProgress(float progress) { SetValue(MinValue + (MaxValue - MinValue) * progress); }
  void InstantSetProgress(float progress) { InstantSetValue(MinValue + (MaxValue - MinValue) * progress); }
  bool IsAnimating() const { return tween_.IsActive(); }

  const char* Kind() const override { return "ProgressBar"; }
  void DescribeState(std::string& out) const override;

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  float Clamp(float v) const;
  void Apply(float value);
  float value_ = 0.0f;
  Tween tween_;
};

}  // namespace platform::ui
