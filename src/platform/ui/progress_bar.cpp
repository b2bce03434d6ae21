/*
 * Moves a clamped value to its target, at once or through a tween, and keeps the fill image in
 * step. Both setters stop the running tween, clamp the target and end in Apply, the one place that
 * stores the value and notifies. The image is filled before the handlers run.
 */
#include "platform/ui/progress_bar.h"

#include <cmath>

#include "platform/ui/dump_format.h"
#include "platform/ui/image.h"

namespace platform::ui {

float ProgressBar::Clamp(float v) const {
  // The bounds may be reversed. With MinValue 10 and MaxValue 0, a value of 2 passes and
  // Progress() is (2 - 10) / (0 - 10) = 0.8.
  float lo = std::min(MinValue, MaxValue), hi = std::max(MinValue, MaxValue);
  v = v < lo ? lo : (v > hi ? hi : v);
  return WholeNumbers ? std::round(v) : v;
}

float ProgressBar::Progress() const {
  // An empty range gives 0 instead of dividing by zero.
  return MaxValue != MinValue ? (value_ - MinValue) / (MaxValue - MinValue) : 0.0f;
}

void ProgressBar::Apply(float v) {
  if (v == value_) return;
  value_ = v;
  if (Image* img = FillImage.Get()) img->SetFillAmount(Progress());
  OnValueChanged.Invoke(value_);
  OnProgressChanged.Invoke(Progress());
}

void ProgressBar::InstantSetValue(float v) {
  // Otherwise a running tween would overwrite the new value at its next step.
  tween_.Kill();
  Apply(Clamp(v));
}

void ProgressBar::SetValue(float v) {
  tween_.Kill();
  float target = Clamp(v);
  if (AnimationDuration <= 0.0f) {
    Apply(target);
    return;
  }
  // The callbacks hold a weak handle, so a step that comes after the bar is destroyed does
  // nothing.
  engine::WeakRef<ProgressBar> self(this);
  tween_ = Tweens::To([self] { return self ? self->value_ : 0.0f; },
                      [self](float x) { if (self) self->Apply(x); }, target, AnimationDuration)
               .SetEase(AnimationEase)
               .SetUpdate(true)
               .SetTarget(this);
}

void ProgressBar::DescribeState(std::string& out) const {
  out += " value=" + FormatNumber(value_) + " range=" + FormatNumber(MinValue) + ".." + FormatNumber(MaxValue);
}

std::unique_ptr<engine::Component> ProgressBar::Clone() const {
  // Handlers, the fill image and a running tween are not carried over; the copy starts at rest on
  // the current value.
  auto c = std::make_unique<ProgressBar>();
  c->MinValue = MinValue;
  c->MaxValue = MaxValue;
  c->WholeNumbers = WholeNumbers;
  c->AnimationDuration = AnimationDuration;
  c->AnimationEase = AnimationEase;
  c->value_ = value_;
  return c;
}

}  // namespace platform::ui
