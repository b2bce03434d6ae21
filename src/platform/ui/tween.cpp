/*
 * Animates values over time by writing an eased mix of a start and an end value through a setter.
 * Creating a tween puts a shared state into the UI system's list, and the returned handle points
 * at that same state, so options set afterwards still take effect. Tweens::Step advances the list,
 * reading the start value only once the delay has passed. Killing or finishing marks a state dead,
 * and Step removes dead states after its loop. The DO shortcuts build on the same path, adding
 * weak references and a target.
 */
#include "platform/ui/tween.h"

#include <cmath>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

namespace detail {

// Shared by the list and the Tween handles, so a handle stays usable after the tween has left the
// list. Once dead is set it is not cleared again.
struct TweenState {
  // Reads the start value; then `apply(e)` writes start + (end - start) * e.
  std::function<void()> capture;
  std::function<void(float)> apply;
  float duration = 0.0f;
  float delay = 0.0f;
  float elapsed = 0.0f;  // in the current loop
  // Total runs; a negative count repeats until the tween is killed.
  int loops = 1;
  int loopsDone = 0;
  LoopType loopType = LoopType::Restart;
  Ease ease = Ease::Default;
  bool unscaled = false;
  bool started = false;
  bool paused = false;
  bool dead = false;
  // Tells a tween that had no target from one whose target has been destroyed.
  bool hasTarget = false;
  engine::WeakRef<engine::Object> target;
  // Compared with the pointer given to Tweens::Kill, not dereferenced.
  const engine::Object* targetAddress = nullptr;
  std::function<void()> onUpdate;
  std::function<void()> onComplete;

  void ApplyAt(float linear) {
    // Odd loops of a Yoyo run from end to start: with loopsDone 1, a linear 0.25 becomes 0.75. The
    // flip comes before the easing, so the way back retraces the same curve.
    bool backwards = loopType == LoopType::Yoyo && (loopsDone % 2 == 1);
    float t = backwards ? 1.0f - linear : linear;
    apply(Evaluate(ease, t));
  }
};

}  // namespace detail

using detail::TweenState;

namespace {

constexpr float kBackOvershoot = 1.70158f;

// Keeps an exception from a user's update or completion callback from ending Step before the
// remaining tweens have advanced.
void Guarded(const std::function<void()>& f, const char* what) {
  if (!f) return;
  try {
    f();
  } catch (const std::exception& ex) {
    engine::Log::Error(std::string("Tween ") + what + " failed: " + ex.what());
  } catch (...) {
    engine::Log::Error(std::string("Tween ") + what + " failed");
  }
}

// Finishes a tween at its end value and runs its completion.
void Finish(TweenState& s) {
  if (s.dead) return;
  // A tween finished before its first step, for example during its delay, has no start value yet,
  // and apply reads it.
  if (!s.started) {
    s.started = true;
    s.capture();
  }
  // Set before the callbacks run, so a callback that kills this tween returns at once and
  // completion cannot run twice.
  s.dead = true;
  // Selects the direction of the final loop: a Yoyo of 2 loops gets loopsDone 1 and ends on the
  // start value, one of 3 ends on the end value. An endless tween keeps the direction it was in.
  if (s.loops > 0) s.loopsDone = s.loops - 1;
  s.ApplyAt(1.0f);
  Guarded(s.onUpdate, "update");
  Guarded(s.onComplete, "completion");
}

template <class T, class Lerp>
Tween Make(std::function<T()> getter, std::function<void(T)> setter, T end, float duration, Lerp lerp) {
  auto s = std::make_shared<TweenState>();
  // Both lambdas hold the same start value, so what capture stores is what apply later reads. It
  // sits on the heap because it must outlive this call.
  auto start = std::make_shared<T>();
  s->capture = [getter, start] { *start = getter(); };
  s->apply = [setter, start, end, lerp](float e) { setter(lerp(*start, end, e)); };
  s->duration = duration < 0.0f ? 0.0f : duration;
  // Without a system the handle still works and Kill(true) still writes the end value, but no Step
  // advances it.
  if (auto* sys = detail::UiSystem::Get()) sys->tweens.push_back(s);
  else engine::Log::Warning("Tween created without a running engine; it will not play");
  return Tween(s);
}

}  // namespace

float Evaluate(Ease ease, float t) {
  // Pins both ends exactly, so rounding in the curves cannot leave a tween short of its end value.
  // Between the ends, the Back curves leave 0..1 and the value overshoots.
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::Default:
    case Ease::OutQuad: return -t * (t - 2.0f);
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      float u = t - 1.0f;
      return u * u * u + 1.0f;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      float u = 2.0f * t - 2.0f;
      return 0.5f * u * u * u + 1.0f;
    }
    // Dips below zero first: at t 0.5 it gives 0.25 * (1.35079 - 1.70158), about -0.088. OutBack
    // mirrors this and gives about 1.088 there.
    case Ease::InBack: return t * t * ((kBackOvershoot + 1.0f) * t - kBackOvershoot);
    case Ease::OutBack: {
      float u = t - 1.0f;
      return u * u * ((kBackOvershoot + 1.0f) * u + kBackOvershoot) + 1.0f;
    }
    case Ease::InOutBack: {
      // Each half is drawn at half height, so the overshoot is enlarged to make up for part of
      // that. The second half shifts u to -1..0, and both halves meet at 0.5.
      float s = kBackOvershoot * 1.525f;
      float u = t * 2.0f;
      if (u < 1.0f) return 0.5f * (u * u * ((s + 1.0f) * u - s));
      u -= 2.0f;
      return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
    }
  }
  return t;
}

// Like the other setters, does nothing on an empty handle and returns the handle for chaining.
Tween& Tween::SetEase(Ease ease) {
  if (state_) state_->ease = ease;
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  if (state_) {
    // Zero loops would have no run to finish, so it counts as one.
    state_->loops = loops == 0 ? 1 : loops;
    state_->loopType = type;
  }
  return *this;
}
Tween& Tween::SetUpdate(bool unscaled) {
  if (state_) state_->unscaled = unscaled;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  // Step counts this down before it advances elapsed, so setting it on a running tween holds that
  // tween where it is.
  if (state_) state_->delay = seconds;
  return *this;
}
// Ties the tween's life to an object and makes it findable by Tweens::Kill. Null removes the tie.
// The const_cast only satisfies WeakRef; the object is not changed here.
Tween& Tween::SetTarget(const engine::Object* target) {
  if (state_) {
    state_->hasTarget = target != nullptr;
    state_->target = engine::WeakRef<engine::Object>(const_cast<engine::Object*>(target));
    state_->targetAddress = target;
  }
  return *this;
}
Tween& Tween::OnUpdate(std::function<void()> f) {
  if (state_) state_->onUpdate = std::move(f);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> f) {
  if (state_) state_->onComplete = std::move(f);
  return *this;
}

// Without complete, the value stays where the last step left it and onComplete does not run.
void Tween::Kill(bool complete) {
  if (!state_ || state_->dead) return;
  if (complete) Finish(*state_);
  state_->dead = true;
}
void Tween::Pause() {
  if (state_) state_->paused = true;
}
void Tween::Play() {
  if (state_) state_->paused = false;
}
bool Tween::IsActive() const { return state_ && !state_->dead; }
bool Tween::IsPlaying() const { return IsActive() && !state_->paused; }
// Time within the current loop, with the delay and finished loops left out.
float Tween::Elapsed() const { return state_ ? state_->elapsed : 0.0f; }
float Tween::Duration() const { return state_ ? state_->duration : 0.0f; }

Tween Tweens::To(std::function<float()> g, std::function<void(float)> s, float end, float d) {
  return Make<float>(std::move(g), std::move(s), end, d, [](float a, float b, float e) { return a + (b - a) * e; });
}
Tween Tweens::To(std::function<int()> g, std::function<void(int)> s, int end, float d) {
  return Make<int>(std::move(g), std::move(s), end, d, [](int a, int b, float e) {
    // Doubles keep the difference of two far-apart ints from overflowing. Rounding to nearest
    // rather than truncating turns 2.6 into 3, so the steps are spread evenly in both directions.
    return static_cast<int>(std::nearbyint(static_cast<double>(a) + (static_cast<double>(b) - a) * e));
  });
}
Tween Tweens::To(std::function<engine::Vector2()> g, std::function<void(engine::Vector2)> s, engine::Vector2 end,
                 float d) {
  return Make<engine::Vector2>(std::move(g), std::move(s), end, d, [](engine::Vector2 a, engine::Vector2 b, float e) {
    return engine::Vector2{a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e};
  });
}
Tween Tweens::To(std::function<engine::Vector3()> g, std::function<void(engine::Vector3)> s, engine::Vector3 end,
                 float d) {
  return Make<engine::Vector3>(std::move(g), std::move(s), end, d, [](engine::Vector3 a, engine::Vector3 b, float e) {
    return engine::Vector3{a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e, a.z + (b.z - a.z) * e};
  });
}
Tween Tweens::To(std::function<engine::Color()> g, std::function<void(engine::Color)> s, engine::Color end,
                 float d) {
  return Make<engine::Color>(std::move(g), std::move(s), end, d, [](engine::Color a, engine::Color b, float e) {
    return engine::Color{a.r + (b.r - a.r) * e, a.g + (b.g - a.g) * e, a.b + (b.b - a.b) * e, a.a + (b.a - a.a) * e};
  });
}

int Tweens::Kill(const engine::Object* target, bool complete) {
  auto* sys = detail::UiSystem::Peek();
  if (!sys || !target) return 0;
  int n = 0;
  for (std::size_t i = 0; i < sys->tweens.size(); ++i) {
    // Finish runs callbacks that may add tweens and reallocate the list, hence the index and the
    // copied pointer. The size is read again on each pass, so a tween that a completion starts on
    // the same target is killed too.
    auto s = sys->tweens[i];
    if (s->dead || !s->hasTarget || s->targetAddress != target) continue;
    if (complete) Finish(*s);
    s->dead = true;
    ++n;
  }
  return n;
}

int Tweens::KillAll() {
  auto* sys = detail::UiSystem::Peek();
  if (!sys) return 0;
  int n = 0;
  // No callbacks run here, so the list cannot change during the loop.
  for (auto& s : sys->tweens)
    if (!s->dead) {
      s->dead = true;
      ++n;
    }
  return n;
}

int Tweens::ActiveCount() {
  auto* sys = detail::UiSystem::Peek();
  if (!sys) return 0;
  int n = 0;
  // Dead states can linger until the next Step, so they are skipped; paused ones count.
  for (auto& s : sys->tweens) n += s->dead ? 0 : 1;
  return n;
}

void Tweens::Step(float dt, float udt) {
  auto* sys = detail::UiSystem::Peek();
  if (!sys) return;
  // Tweens made by callbacks start next frame.
  const std::size_t n = sys->tweens.size();
  for (std::size_t i = 0; i < n && i < sys->tweens.size(); ++i) {
    // The copy keeps the state alive even if a callback changes the list.
    std::shared_ptr<TweenState> s = sys->tweens[i];
    if (s->dead || s->paused) continue;
    // A tween whose target is gone ends without its completion, even while still waiting out its
    // delay.
    if (s->hasTarget && !s->target.IsAlive()) {
      s->dead = true;
      continue;
    }
    float step = s->unscaled ? udt : dt;
    if (s->delay > 0.0f) {
      s->delay -= step;
      if (s->delay > 0.0f) continue;
      // Time beyond the delay is not lost: a delay of 0.1 with a step of 0.16 leaves 0.06 to play
      // in this frame.
      step = -s->delay;
      s->delay = 0.0f;
    }
    if (!s->started) {
      s->started = true;
      // Reading the start here, not at creation, picks up changes made to the value during the
      // delay.
      s->capture();
    }
    s->elapsed += step;
    // A zero duration finishes at once whatever its loop count; otherwise the loop below might not
    // end and the progress would divide by zero.
    if (s->duration <= 0.0f) {
      Finish(*s);
      continue;
    }
    // One long frame can cover several loops: with duration 1, three loops and elapsed 2.5, two
    // are counted off and the third continues at 0.5.
    while (s->elapsed >= s->duration && !s->dead) {
      bool last = s->loops > 0 && s->loopsDone + 1 >= s->loops;
      if (last) {
        Finish(*s);
        break;
      }
      s->elapsed -= s->duration;
      ++s->loopsDone;
    }
    if (s->dead) continue;
    s->ApplyAt(s->elapsed / s->duration);
    Guarded(s->onUpdate, "update");
  }
  // Removal waits until the loop is over, so indexes stay valid while it runs.
  std::erase_if(sys->tweens, [](const std::shared_ptr<TweenState>& s) { return s->dead; });
}

// ---- shortcuts

namespace {
// With the target set, destroying the object ends the tween and Tweens::Kill on the object finds
// it.
template <class T>
Tween Targeted(Tween t, const T* target) {
  t.SetTarget(target);
  return t;
}
}  // namespace

Tween DOAnchorPos(RectTransform* r, engine::Vector2 end, float d) {
  // The lambdas can outlive the rectangle, so they hold it weakly and do nothing once it is gone.
  // The other shortcuts follow this pattern.
  engine::WeakRef<RectTransform> w(r);
  return Targeted(Tweens::To([w] { return w ? w->AnchoredPosition() : engine::Vector2{}; },
                             [w](engine::Vector2 v) { if (w) w->SetAnchoredPosition(v); }, end, d),
                  r);
}
Tween DOAnchorPosX(RectTransform* r, float end, float d) {
  engine::WeakRef<RectTransform> w(r);
  return Targeted(Tweens::To([w] { return w ? w->AnchoredPosition().x : 0.0f; },
                             [w](float v) { if (w) w->SetAnchoredX(v); }, end, d),
                  r);
}
Tween DOAnchorPosY(RectTransform* r, float end, float d) {
  engine::WeakRef<RectTransform> w(r);
  return Targeted(Tweens::To([w] { return w ? w->AnchoredPosition().y : 0.0f; },
                             [w](float v) { if (w) w->SetAnchoredY(v); }, end, d),
                  r);
}
Tween DOSizeDelta(RectTransform* r, engine::Vector2 end, float d) {
  engine::WeakRef<RectTransform> w(r);
  return Targeted(Tweens::To([w] { return w ? w->SizeDelta() : engine::Vector2{}; },
                             [w](engine::Vector2 v) { if (w) w->SetSizeDelta(v); }, end, d),
                  r);
}
Tween DOScale(engine::Transform* t, engine::Vector3 end, float d) {
  engine::WeakRef<engine::Transform> w(t);
  return Targeted(Tweens::To([w] { return w ? w->LocalScale() : engine::Vector3{}; },
                             [w](engine::Vector3 v) { if (w) w->SetLocalScale(v); }, end, d),
                  t);
}
Tween DOScale(engine::Transform* t, float end, float d) { return DOScale(t, engine::Vector3{end, end, end}, d); }
// A RectTransform reads its anchored position from this local position, so running this beside
// DOAnchorPos makes the two overwrite each other.
Tween DOLocalMove(engine::Transform* t, engine::Vector3 end, float d) {
  engine::WeakRef<engine::Transform> w(t);
  return Targeted(Tweens::To([w] { return w ? w->LocalPosition() : engine::Vector3{}; },
                             [w](engine::Vector3 v) { if (w) w->SetLocalPosition(v); }, end, d),
                  t);
}
Tween DOFillAmount(Image* i, float end, float d) {
  engine::WeakRef<Image> w(i);
  return Targeted(Tweens::To([w] { return w ? w->FillAmount() : 0.0f; },
                             [w](float v) { if (w) w->SetFillAmount(v); }, end, d),
                  i);
}
// Writes alpha too, so with a DOFade on the same graphic the tween later in the list decides the
// alpha.
Tween DOColor(Graphic* g, engine::Color end, float d) {
  engine::WeakRef<Graphic> w(g);
  return Targeted(Tweens::To([w] { return w ? w->color : engine::Color{}; },
                             [w](engine::Color c) { if (w) w->color = c; }, end, d),
                  g);
}
Tween DOFade(Graphic* g, float end, float d) {
  engine::WeakRef<Graphic> w(g);
  return Targeted(Tweens::To([w] { return w ? w->color.a : 0.0f; },
                             [w](float a) { if (w) w->color.a = a; }, end, d),
                  g);
}
Tween DOFade(CanvasGroup* g, float end, float d) {
  engine::WeakRef<CanvasGroup> w(g);
  return Targeted(Tweens::To([w] { return w ? w->alpha : 0.0f; },
                             [w](float a) { if (w) w->alpha = a; }, end, d),
                  g);
}
// Each write that moves the content raises onValueChanged. Velocity left in the scroll view is not
// cleared and keeps moving the content in LateUpdate.
Tween DONormalizedPos(ScrollRect* s, engine::Vector2 end, float d) {
  engine::WeakRef<ScrollRect> w(s);
  return Targeted(Tweens::To([w] { return w ? w->NormalizedPosition() : engine::Vector2{}; },
                             [w](engine::Vector2 v) { if (w) w->SetNormalizedPosition(v); }, end, d),
                  s);
}
Tween DOVerticalNormalizedPos(ScrollRect* s, float end, float d) {
  engine::WeakRef<ScrollRect> w(s);
  return Targeted(Tweens::To([w] { return w ? w->VerticalNormalizedPosition() : 0.0f; },
                             [w](float v) { if (w) w->SetVerticalNormalizedPosition(v); }, end, d),
                  s);
}
// Writes the horizontal axis alone, so vertical scrolling can go on meanwhile.
Tween DOHorizontalNormalizedPos(ScrollRect* s, float end, float d) {
  engine::WeakRef<ScrollRect> w(s);
  return Targeted(Tweens::To([w] { return w ? w->HorizontalNormalizedPosition() : 0.0f; },
                             [w](float v) { if (w) w->SetHorizontalNormalizedPosition(v); }, end, d),
                  s);
}

}  // namespace platform::ui
