/*
 * Moves a content rectangle inside a view by drags, glide and spring-back, comparing both
 * rectangles in the view's local space. A drag places the content from the positions stored when
 * it began, and LateUpdate derives a velocity from that motion, then uses it to glide once the
 * drag ends. Position changes go through SetContentAnchoredPosition, which holds a disabled axis
 * still and reports the move. LateUpdate must record the frame's position last, since the next
 * velocity is measured from it.
 */
#include "platform/ui/scroll_rect.h"

#include <cmath>

#include "platform/engine/time.h"
#include "platform/ui/dump_format.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

using engine::Vector2;

namespace {

float Get(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Set(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// Maps an overshoot to a damped one with the same sign that approaches but does not reach
// viewSize. With a view of 100, an overshoot of 100 gives (1 - 1/1.55) * 100, about 35.5.
float RubberDelta(float over, float viewSize) {
  if (viewSize <= 0.0f) return 0.0f;
  float s = over < 0.0f ? -1.0f : 1.0f;
  return (1.0f - 1.0f / (std::fabs(over) * 0.55f / viewSize + 1.0f)) * viewSize * s;
}

// A damped spring step towards target; exp approximates e^-x by a polynomial. The velocity is read
// and updated through the reference, so the caller must carry it between frames, and dt must be
// above zero because of the division below.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * exp;
  float out = target + (change + temp) * exp;
  // True when the step reached or passed the target from either side; it then lands exactly there
  // with zero velocity instead of swinging back.
  if ((target - current > 0.0f) == (out > target)) {
    out = target;
    velocity = (out - target) / dt;
  }
  return out;
}

}  // namespace

void ScrollRect::SetContent(RectTransform* c) {
  content_ = engine::WeakRef<RectTransform>(c);
  // Taking the current position as already notified keeps the assignment itself from raising
  // onValueChanged.
  hasNotified_ = c != nullptr;
  if (c) prevFramePosition_ = notifiedPosition_ = c->AnchoredPosition();
}

RectTransform* ScrollRect::ViewRect() const {
  if (RectTransform* v = viewport_.Get()) return v;
  return RectTransform::Of(this);
}

ScrollRect::Bounds ScrollRect::ViewBounds() const {
  RectTransform* v = ViewRect();
  if (!v) return {};
  engine::Rect r = v->LocalRect();
  return {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
}

ScrollRect::Bounds ScrollRect::ContentBounds() const {
  RectTransform* c = content_.Get();
  RectTransform* v = ViewRect();
  if (!c || !v) return {};
  engine::Rect w = c->WorldRect();
  Vector2 a = v->WorldToLocal({w.x, w.y});
  Vector2 b = v->WorldToLocal({w.x + w.width, w.y + w.height});
  Bounds out{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  // Content smaller than the view counts as view-sized, placed by its pivot.
  Bounds view = ViewBounds();
  Vector2 size = out.Size(), viewSize = view.Size();
  Vector2 centre = (out.min + out.max) * 0.5f;
  for (int axis = 0; axis < 2; ++axis) {
    float excess = Get(viewSize, axis) - Get(size, axis);
    // Padding grows away from the pivot. With a view 200 high, content spanning 0..100 and pivot y
    // 1, the excess is 100 and the centre drops from 50 to 0, giving -100..100: the top edge stays
    // put.
    if (excess > 0.0f) {
      float pivot = Get(c->Pivot(), axis);
      Set(centre, axis, Get(centre, axis) - excess * (pivot - 0.5f));
      Set(size, axis, Get(viewSize, axis));
    }
  }
  return {centre - size * 0.5f, centre + size * 0.5f};
}

// Returns the correction that brings the content back over the view after a further move by delta;
// zero means no gap. With a view starting at x 0 and content at -20, a delta of 30 leaves a gap of
// 10, so offset.x is -10.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  Bounds c = ContentBounds(), v = ViewBounds();
  Vector2 min = c.min + delta, max = c.max + delta;
  if (horizontal) {
    if (min.x > v.min.x) offset.x = v.min.x - min.x;
    else if (max.x < v.max.x) offset.x = v.max.x - max.x;
  }
  if (vertical) {
    if (max.y < v.max.y) offset.y = v.max.y - max.y;
    else if (min.y > v.min.y) offset.y = v.min.y - min.y;
  }
  return offset;
}

float ScrollRect::GetNormalized(int axis) const {
  Bounds c = ContentBounds(), v = ViewBounds();
  float cs = Get(c.Size(), axis), vs = Get(v.Size(), axis);
  // Nothing is hidden on this axis, so the division below would be by about zero; the answer is
  // just one end or the other.
  if (cs <= vs || std::fabs(cs - vs) < 1e-4f) return Get(v.min, axis) > Get(c.min, axis) ? 1.0f : 0.0f;
  return (Get(v.min, axis) - Get(c.min, axis)) / (cs - vs);
}

void ScrollRect::SetNormalized(float value, int axis) {
  RectTransform* content = content_.Get();
  if (!content) return;
  Bounds c = ContentBounds(), v = ViewBounds();
  float hidden = Get(c.Size(), axis) - Get(v.Size(), axis);
  // Inverts GetNormalized: with 200 units hidden and the view's lower edge at 0, a value of 0.25
  // puts the content's lower edge at -50. The value is not clamped to 0..1.
  float targetMin = Get(v.min, axis) - value * hidden;
  Vector2 p = content->AnchoredPosition();
  float moved = Get(p, axis) + targetMin - Get(c.min, axis);
  if (std::fabs(moved - Get(p, axis)) < 0.01f) return;
  Set(p, axis, moved);
  SetContentAnchoredPosition(p);
}

// The axes are applied in turn, so listeners can be called twice, the first time with the old
// vertical position.
void ScrollRect::SetNormalizedPosition(Vector2 p) {
  SetNormalized(p.x, 0);
  SetNormalized(p.y, 1);
}

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
  RectTransform* c = content_.Get();
  if (!c) return;
  Vector2 cur = c->AnchoredPosition();
  if (!horizontal) p.x = cur.x;
  if (!vertical) p.y = cur.y;
  if (p.x != cur.x || p.y != cur.y) c->SetAnchoredPosition(p);
  NotifyIfMoved();
}

void ScrollRect::NotifyIfMoved() {
  RectTransform* c = content_.Get();
  if (!c) return;
  Vector2 p = c->AnchoredPosition();
  if (hasNotified_ && p.x == notifiedPosition_.x && p.y == notifiedPosition_.y) return;
  hasNotified_ = true;
  // Stored before the call, so a handler that sets the same position again does not raise the
  // event a second time.
  notifiedPosition_ = p;
  onValueChanged.Invoke(NormalizedPosition());
}

void ScrollRect::OnEnable() {
  detail::UiSystem::Get();
  // Movement made while disabled must not count as drag velocity.
  if (RectTransform* c = content_.Get()) prevFramePosition_ = c->AnchoredPosition();
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
  if (e.button != 0) return;
  velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  RectTransform* c = content_.Get();
  RectTransform* v = ViewRect();
  if (e.button != 0 || !c || !v || !IsActiveAndEnabled()) return;
  pointerStartLocal_ = v->WorldToLocal(e.position);
  contentStartPosition_ = c->AnchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* c = content_.Get();
  RectTransform* v = ViewRect();
  if (!dragging_ || e.button != 0 || !c || !v || !IsActiveAndEnabled()) return;
  Vector2 local = v->WorldToLocal(e.position);
  Vector2 position = contentStartPosition_ + (local - pointerStartLocal_);
  // The bounds are measured where the content is now, so the offset needs the move from there, not
  // from the drag's start.
  Vector2 offset = CalculateOffset(position - c->AnchoredPosition());
  position += offset;
  if (movementType == MovementType::Elastic) {
    Vector2 viewSize = ViewBounds().Size();
    // Adding the offset put the content exactly on the edge; this lets it past again by the damped
    // amount.
    if (offset.x != 0.0f) position.x -= RubberDelta(offset.x, viewSize.x);
    if (offset.y != 0.0f) position.y -= RubberDelta(offset.y, viewSize.y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != 0) return;
  dragging_ = false;
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content_.Get();
  if (!c) return;
  float dt = engine::Time::UnscaledDeltaTime();
  Vector2 offset = CalculateOffset({});
  if (!dragging_ && dt > 0.0f && (offset.x != 0.0f || offset.y != 0.0f || velocity_.x != 0.0f || velocity_.y != 0.0f)) {
    Vector2 position = c->AnchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      if (movementType == MovementType::Elastic && Get(offset, axis) != 0.0f) {
        float speed = Get(velocity_, axis);
        // The target is the nearest position without a gap, found afresh each frame.
        Set(position, axis, SmoothDamp(Get(position, axis), Get(position, axis) + Get(offset, axis), speed, elasticity, dt));
        if (std::fabs(speed) < 1.0f) speed = 0.0f;
        Set(velocity_, axis, speed);
      } else if (inertia) {
        // Raising the rate to dt makes the decay independent of frame rate: at 0.135, a speed of
        // 1000 falls to 135 after one second.
        float speed = Get(velocity_, axis) * std::pow(decelerationRate, dt);
        if (std::fabs(speed) < 1.0f) speed = 0.0f;
        Set(velocity_, axis, speed);
        Set(position, axis, Get(position, axis) + speed * dt);
      } else {
        Set(velocity_, axis, 0.0f);
      }
    }
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - c->AnchoredPosition());
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia && dt > 0.0f) {
    Vector2 now = c->AnchoredPosition();
    Vector2 fresh = (now - prevFramePosition_) / dt;
    // Blending smooths jitter: at dt 0.02 the velocity moves a fifth of the way to the fresh
    // value. Holding the pointer still lets it fade, so a late release does not fling the content.
    velocity_ = Vector2::Lerp(velocity_, fresh, dt * 10.0f);
  }
  // Also catches moves made directly on the content's RectTransform.
  NotifyIfMoved();
  prevFramePosition_ = c->AnchoredPosition();
}

void ScrollRect::DescribeState(std::string& out) const {
  Vector2 n = NormalizedPosition();
  out += " normalized=(" + FormatNumber(n.x) + ", " + FormatNumber(n.y) + ")";
  if (dragging_) out += " dragging";
}

// Copies settings only; content, viewport, listeners and motion state in c are left as they are.
void ScrollRect::CopyTo(ScrollRect& c) const {
  c.horizontal = horizontal;
  c.vertical = vertical;
  c.movementType = movementType;
  c.elasticity = elasticity;
  c.inertia = inertia;
  c.decelerationRate = decelerationRate;
}

std::unique_ptr<engine::Component> ScrollRect::Clone() const {
  auto c = std::make_unique<ScrollRect>();
  CopyTo(*c);
  return c;
}

}  // namespace platform::ui
