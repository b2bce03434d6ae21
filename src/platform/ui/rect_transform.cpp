/*
 * Computes rectangle sizes and positions from anchors, a pivot and a size delta, all relative to
 * the parent rectangle. The position itself is kept in the engine Transform as a local position,
 * and the anchored position is derived from it on each read. A change of shape therefore moves the
 * reference points of this node and of those below it. The setters save the anchored positions
 * first, make the change inside Reshape, and write the positions back.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/engine/transform.h"

namespace platform::ui {

using engine::Rect;
using engine::Vector2;
using engine::Vector3;

namespace {

// Goes down through nodes without a rectangle too, as there may be rectangles below them.
void CollectBelow(const engine::Transform* t, std::vector<std::pair<RectTransform*, Vector2>>& out) {
  for (engine::Transform* child : t->Children()) {
    if (auto* r = child->GetGameObject()->GetComponent<RectTransform>()) out.emplace_back(r, r->AnchoredPosition());
    CollectBelow(child, out);
  }
}

Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

}  // namespace

// Runs `change` and keeps the anchored position of every rectangle below. Their local positions
// were computed from the old sizes and would be off once a parent's size or pivot differs. The
// caller restores its own position afterwards.
template <class F>
void RectTransform::Reshape(F&& change) {
  engine::Transform* t = GetTransform();
  if (!t || t->ChildCount() == 0) {
    change();
    return;
  }
  std::vector<std::pair<RectTransform*, Vector2>> below;
  CollectBelow(t, below);
  change();
  // Each write computes the anchor reference again, now from the new shape.
  for (auto& [r, p] : below) r->SetAnchoredPosition(p);
}

RectTransform* RectTransform::ParentRect() const {
  engine::Transform* t = GetTransform();
  engine::Transform* p = t ? t->Parent() : nullptr;
  // Only the direct parent counts; a plain node in between ends the chain, and the child is then
  // sized and placed as a root.
  return p ? p->GetGameObject()->GetComponent<RectTransform>() : nullptr;
}

Vector2 RectTransform::Size() const {
  Vector2 s = sizeDelta_;
  if (RectTransform* p = ParentRect()) {
    // Recursive up the chain. In a parent 400 wide, anchors 0 to 1 with a delta of -40 give 360;
    // equal anchors give the delta alone.
    Vector2 ps = p->Size();
    s.x += ps.x * (anchorMax_.x - anchorMin_.x);
    s.y += ps.y * (anchorMax_.y - anchorMin_.y);
  }
  return s;
}

// The point, in the parent's local space, that the anchored position is measured from: the spot
// between the anchors picked by this node's pivot. In a parent 400 wide with a centre pivot, both
// x anchors at 1 give 200, so an anchored x of -30 is a local x of 170.
Vector2 RectTransform::AnchorReference() const {
  RectTransform* p = ParentRect();
  if (!p) return {};
  Vector2 ps = p->Size();
  Vector2 origin{-p->pivot_.x * ps.x, -p->pivot_.y * ps.y};
  Vector2 lo = origin + Scale(ps, anchorMin_);
  Vector2 hi = origin + Scale(ps, anchorMax_);
  return {lo.x + (hi.x - lo.x) * pivot_.x, lo.y + (hi.y - lo.y) * pivot_.y};
}

Vector2 RectTransform::AnchoredPosition() const {
  engine::Transform* t = GetTransform();
  if (!t) return {};
  Vector3 lp = t->LocalPosition();
  Vector2 ref = AnchorReference();
  return {lp.x - ref.x, lp.y - ref.y};
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
  engine::Transform* t = GetTransform();
  if (!t) return;
  Vector2 ref = AnchorReference();
  Vector3 lp = t->LocalPosition();
  // Depth is not part of the layout, so z is kept.
  t->SetLocalPosition({ref.x + p.x, ref.y + p.y, lp.z});
}

void RectTransform::SetAnchorMin(Vector2 v) { SetAnchors(v, anchorMax_); }
void RectTransform::SetAnchorMax(Vector2 v) { SetAnchors(anchorMin_, v); }

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
  if (min == anchorMin_ && max == anchorMax_) return;
  // Read before the change; afterwards the same local position would be measured from the new
  // anchors.
  Vector2 ap = AnchoredPosition();
  Reshape([&] {
    anchorMin_ = min;
    anchorMax_ = max;
  });
  SetAnchoredPosition(ap);
}

void RectTransform::SetPivot(Vector2 v) {
  if (v == pivot_) return;
  Vector2 ap = AnchoredPosition();
  Reshape([&] { pivot_ = v; });
  SetAnchoredPosition(ap);
}

void RectTransform::SetSizeDelta(Vector2 v) {
  // Layout groups call this every frame, and an unchanged size skips the walk over the whole
  // subtree.
  if (v.x == sizeDelta_.x && v.y == sizeDelta_.y) return;
  Vector2 ap = AnchoredPosition();
  Reshape([&] { sizeDelta_ = v; });
  SetAnchoredPosition(ap);
}

Vector2 RectTransform::OffsetMin() const { return AnchoredPosition() - Scale(sizeDelta_, pivot_); }
Vector2 RectTransform::OffsetMax() const {
  return AnchoredPosition() + Scale(sizeDelta_, Vector2{1.0f - pivot_.x, 1.0f - pivot_.y});
}

// Moves the lower left corner and leaves the upper right one where it is. With a centre pivot,
// position 0 and a delta of 100, moving the minimum from -50 to -30 gives a delta of 80 and a
// position of 10, so the maximum stays at 50.
void RectTransform::SetOffsetMin(Vector2 v) {
  Vector2 offset = v - OffsetMin();
  Vector2 ap = AnchoredPosition() + Scale(offset, Vector2{1.0f - pivot_.x, 1.0f - pivot_.y});
  SetSizeDelta(sizeDelta_ - offset);
  SetAnchoredPosition(ap);
}

void RectTransform::SetOffsetMax(Vector2 v) {
  Vector2 offset = v - OffsetMax();
  // The pivot takes its share of the growth: with a centre pivot, moving the maximum from 50 to 80
  // shifts the position by 15 and the minimum stays at -50.
  Vector2 ap = AnchoredPosition() + Scale(offset, pivot_);
  SetSizeDelta(sizeDelta_ + offset);
  SetAnchoredPosition(ap);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int i = static_cast<int>(axis);
  Vector2 parentSize = ParentRect() ? ParentRect()->Size() : Vector2{};
  Vector2 sd = sizeDelta_;
  // Size() solved for the delta: a width of 300 in a parent 400 wide with anchors 0 to 1 needs a
  // delta of -100.
  if (i == 0) sd.x = size - parentSize.x * (anchorMax_.x - anchorMin_.x);
  else sd.y = size - parentSize.y * (anchorMax_.y - anchorMin_.y);
  SetSizeDelta(sd);
}

Rect RectTransform::LocalRect() const {
  Vector2 s = Size();
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Rect RectTransform::WorldRect() const {
  engine::Transform* t = GetTransform();
  Rect r = LocalRect();
  if (!t) return r;
  // All four corners are needed, because under rotation any of them can be the outermost. The
  // result is the upright box around them.
  Vector3 a = t->TransformPoint({r.x, r.y, 0.0f});
  Vector3 b = t->TransformPoint({r.x + r.width, r.y + r.height, 0.0f});
  Vector3 c = t->TransformPoint({r.x, r.y + r.height, 0.0f});
  Vector3 d = t->TransformPoint({r.x + r.width, r.y, 0.0f});
  float minX = std::min({a.x, b.x, c.x, d.x}), maxX = std::max({a.x, b.x, c.x, d.x});
  float minY = std::min({a.y, b.y, c.y, d.y}), maxY = std::max({a.y, b.y, c.y, d.y});
  return {minX, minY, maxX - minX, maxY - minY};
}

bool RectTransform::ContainsWorldPoint(Vector2 p) const {
  Rect r = WorldRect();
  // Points on the edges count as inside.
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

Vector2 RectTransform::WorldToLocal(Vector2 p) const {
  engine::Transform* t = GetTransform();
  if (!t) return p;
  Vector3 l = t->InverseTransformPoint({p.x, p.y, 0.0f});
  return {l.x, l.y};
}

void RectTransform::SetParent(RectTransform* parent, bool worldPositionStays) {
  engine::Transform* t = GetTransform();
  if (!t) return;
  // Read under the old parent, since the reference changes with the parent. It is put back only
  // when the world position is not meant to stay.
  Vector2 ap = AnchoredPosition();
  t->SetParent(parent ? parent->GetTransform() : nullptr, worldPositionStays);
  if (!worldPositionStays) SetAnchoredPosition(ap);
}

void RectTransform::SetAsLastSibling() {
  if (engine::Transform* t = GetTransform()) t->SetAsLastSibling();
}

std::unique_ptr<engine::Component> RectTransform::Clone() const {
  // The position is not copied here because it belongs to the Transform, not to this component.
  auto c = std::make_unique<RectTransform>();
  c->anchorMin_ = anchorMin_;
  c->anchorMax_ = anchorMax_;
  c->pivot_ = pivot_;
  c->sizeDelta_ = sizeDelta_;
  return c;
}

engine::GameObject* CreateNode(std::string name, RectTransform* parent, Vector2 size) {
  auto* go = engine::GameObject::Create(std::move(name), parent ? parent->GetTransform() : nullptr);
  if (!go) return nullptr;
  go->SetLayer(kUiLayer);
  auto* r = go->AddComponent<RectTransform>();
  // The node is already under its parent, so the zero position below is taken from that parent's
  // anchors.
  r->SetSizeDelta(size);
  r->SetAnchoredPosition({0.0f, 0.0f});
  return go;
}

RectTransform* EnsureRect(engine::GameObject* go) {
  if (!go) return nullptr;
  // A rectangle that is already there is returned as it is, and its object's layer is not touched.
  if (auto* r = go->GetComponent<RectTransform>()) return r;
  go->SetLayer(kUiLayer);
  return go->AddComponent<RectTransform>();
}

// Makes the rectangle cover its parent and follow later size changes, as anchors at the corners
// with a zero delta take the parent's size. The position is cleared last because the setters
// before it each preserve the old one.
void Stretch(RectTransform* rect) {
  if (!rect) return;
  rect->SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
  rect->SetPivot({0.5f, 0.5f});
  rect->SetSizeDelta({0.0f, 0.0f});
  rect->SetAnchoredPosition({0.0f, 0.0f});
}

}  // namespace platform::ui
