#pragma once

#include <functional>
#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace platform::engine {
class Transform;
}

namespace platform::ui {

class RectTransform;
class Graphic;
class Image;
class CanvasGroup;
class ScrollRect;

enum class Ease { Default, Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InBack, OutBack, InOutBack };
enum class LoopType { Restart, Yoyo };

// The eased fraction for a linear fraction t in 0..1. Default is OutQuad.
float Evaluate(Ease ease, float t);

namespace detail {
struct TweenState;
}

// A handle to a running tween. Tweens run on the engine clock, after the
// frame's updates: in scaled time by default, in unscaled time with
// SetUpdate(true) (they then run while the time scale is 0). The start value
// is read when the tween starts (after its delay). A tween whose target
// object is destroyed is killed silently. Settings return the handle so they
// chain: Tweens::To(...).SetEase(Ease::InOutCubic).OnComplete(f).
class Tween {
 public:
  Tween() = default;
  explicit Tween(std::shared_ptr<detail::TweenState> state) : state_(std::move(state)) {}

  Tween& SetEase(Ease ease);
  // loops: number of plays; -1 repeats forever.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetUpdate(bool unscaledTime);
  Tween& SetDelay(float seconds);
  Tween& SetTarget(const engine::Object* target);
  Tween& OnUpdate(std::function<void()> f);
  Tween& OnComplete(std::function<void()> f);

  // Stops it; with `complete`, jumps to the end and runs OnComplete first.
  void Kill(bool complete = false);
  void Complete() { Kill(true); }
  void Pause();
  void Play();
  // Not finished and not killed.
  bool IsActive() const;
  bool IsPlaying() const;
  // Seconds played in the current loop.
  float Elapsed() const;
  float Duration() const;

 private:
  std::shared_ptr<detail::TweenState> state_;
};

// The tween engine of the current engine.
class Tweens {
 public:
  static Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
  // Whole numbers, rounded half to even on every step.
  static Tween To(std::function<int()> getter, std::function<void(int)> setter, int end, float duration);
  static Tween To(std::function<engine::Vector2()> getter, std::function<void(engine::Vector2)> setter,
                  engine::Vector2 end, float duration);
  static Tween To(std::function<engine::Vector3()> getter, std::function<void(engine::Vector3)> setter,
                  engine::Vector3 end, float duration);
  static Tween To(std::function<engine::Color()> getter, std::function<void(engine::Color)> setter,
                  engine::Color end, float duration);

  // Kills every tween of the target; returns how many.
  static int Kill(const engine::Object* target, bool complete = false);
  static int KillAll();
  static int ActiveCount();
  // Advances every tween; the UI system calls it once a frame.
  static void Step(float deltaTime, float unscaledDeltaTime);
};

// Shortcuts on the layer's objects; each targets the object it moves.
Tween DOAnchorPos(RectTransform* rect, engine::Vector2 end, float duration);
Tween DOAnchorPosX(RectTransform* rect, float end, float duration);
Tween DOAnchorPosY(RectTransform* rect, float end, float duration);
Tween DOSizeDelta(RectTransform* rect, engine::Vector2 end, float duration);
Tween DOScale(engine::Transform* transform, engine::Vector3 end, float duration);
Tween DOScale(engine::Transform* transform, float end, float duration);
Tween DOLocalMove(engine::Transform* transform, engine::Vector3 end, float duration);
Tween DOFillAmount(Image* image, float end, float duration);
Tween DOColor(Graphic* graphic, engine::Color end, float duration);
Tween DOFade(Graphic* graphic, float end, float duration);
Tween DOFade(CanvasGroup* group, float end, float duration);
Tween DONormalizedPos(ScrollRect* scroll, engine::Vector2 end, float duration);
Tween DOVerticalNormalizedPos(ScrollRect* scroll, float end, float duration);
Tween DOHorizontalNormalizedPos(ScrollRect* scroll, float end, float duration);

}  // namespace platform::ui
