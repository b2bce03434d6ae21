/*
 * Converts positions, rotations and scales between a transform's own space, its parent's and the
 * world by walking the parent chain. Only the local pose is stored, so world values are computed
 * on each call. The setters turn world input into the parent's space and then call Written, which
 * tells the watcher. Hierarchy edits keep parent_ and the parent's children_ in step, and
 * SetParent also passes scene and active-state changes to the object registry.
 */
#include "platform/engine/transform.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace {

// A zero scale has no inverse, so that axis gives 0 instead of infinity: (6, 4, 2) by (2, 0, 1) is
// (3, 0, 2).
Vector3 DivideScale(const Vector3& v, const Vector3& s) {
  auto d = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}

}  // namespace

Transform::Transform() { isTransform_ = true; }

Transform::~Transform() {
  if (watcher_) watcher_->OnTransformGone(watchTag_);
}

void Transform::SetLocalRotation(const Quaternion& q) {
  localRotation_ = Quaternion::Canonical(q);
  Written();
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
  // Scale, then rotate, then move; the result is in the parent's space, so the parent carries on
  // from there. With scale 2, no rotation and position (1, 0, 0), a root maps (3, 0, 0) to (7, 0,
  // 0).
  Vector3 local = localRotation_ * Vector3::Scale(p, localScale_) + localPosition_;
  return parent_ ? parent_->TransformPoint(local) : local;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  // Undoes TransformPoint in reverse: ancestors first, then this position, rotation and scale.
  Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
  return DivideScale(Quaternion::Inverse(localRotation_) * (inParent - localPosition_), localScale_);
}

Vector3 Transform::TransformVector(const Vector3& v) const {
  Vector3 local = localRotation_ * Vector3::Scale(v, localScale_);
  return parent_ ? parent_->TransformVector(local) : local;
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
  Vector3 inParent = parent_ ? parent_->InverseTransformVector(v) : v;
  return DivideScale(Quaternion::Inverse(localRotation_) * inParent, localScale_);
}

Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
  return Quaternion::Inverse(Rotation()) * d;
}

Vector3 Transform::Position() const {
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const Vector3& p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Written();
}

Quaternion Transform::Rotation() const {
  Quaternion r = localRotation_;
  // Ancestors go on the left, because the right-hand factor is applied first.
  for (const Transform* t = parent_; t; t = t->parent_) r = t->localRotation_ * r;
  return r;
}

void Transform::SetRotation(const Quaternion& q) {
  localRotation_ = parent_ ? Quaternion::Inverse(parent_->Rotation()) * q : Quaternion::Canonical(q);
  Written();
}

Vector3 Transform::LossyScale() const {
  Vector3 s = localScale_;
  for (const Transform* t = parent_; t; t = t->parent_) s = Vector3::Scale(s, t->localScale_);
  return s;
}

void Transform::Translate(const Vector3& delta, Space relativeTo) {
  // The Self delta is turned but not scaled, so its length is in world units.
  SetPosition(Position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vector3& eulerDegrees, Space relativeTo) {
  Quaternion e = Quaternion::Euler(eulerDegrees);
  if (relativeTo == Space::Self) {
    // Multiplying on the right turns about the object's own axes; the world case multiplies on the
    // left.
    localRotation_ = localRotation_ * e;
    Written();
  } else {
    SetRotation(e * Rotation());
  }
}

void Transform::Rotate(const Vector3& axis, float degrees, Space relativeTo) {
  Quaternion q = Quaternion::AngleAxis(degrees, axis);
  if (relativeTo == Space::Self) {
    localRotation_ = localRotation_ * q;
    Written();
  } else {
    SetRotation(q * Rotation());
  }
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
  Vector3 d = worldPoint - Position();
  // A target at this very position gives no direction, so the rotation stays.
  if (d.SqrMagnitude() > 0.0f) SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::LookAt(const Transform* target, const Vector3& worldUp) {
  if (target) LookAt(target->Position(), worldUp);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  GameObject* go = GetGameObject();
  // Both checks come before any change, so a refused call leaves the hierarchy as it was.
  // IsChildOf counts the transform itself, which also stops self-parenting.
  if (parent && parent->IsChildOf(this)) {
    Log::Error("Can't make '" + go->Name() + "' a child of itself or of its own child");
    return;
  }
  if (parent && parent->GetGameObject()->IsAsset() != go->IsAsset()) {
    Log::Error("Can't mix a template's own objects with scene objects: '" + go->Name() + "'");
    return;
  }
  Vector3 wp, ws;
  Quaternion wr;
  // Read while the old parent is still linked; after the switch these would follow the new one.
  if (worldPositionStays) {
    wp = Position();
    wr = Rotation();
    ws = LossyScale();
  }
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
  if (worldPositionStays) {
    localPosition_ = parent ? parent->InverseTransformPoint(wp) : wp;
    localRotation_ = parent ? Quaternion::Inverse(parent->Rotation()) * wr : wr;
    localScale_ = parent ? DivideScale(ws, parent->LossyScale()) : ws;
  }
  Written();
  detail::World* world = detail::CurrentWorld();
  if (!world || go->IsAsset()) return;
  // Scene first, then active state; an object made a root keeps its scene.
  if (parent && parent->GetGameObject()->scene_ != go->scene_)
    world->objectRegistry.SetSceneRecursive(go, parent->GetGameObject()->scene_, false);
  world->objectRegistry.RefreshActive(go);
}

Transform* Transform::Root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[index];
}

// Takes the first live child matching each name and doesn't backtrack: with two children called
// "a", "a/b" looks only in the first. An empty path gives this transform, and a trailing slash is
// ignored.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->IsAlive() && c->GetGameObject()->Name() == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform* parent) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == parent) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // Clamped after the removal: with three siblings two remain, so an index of 3 becomes 2, the
  // last place.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

void Transform::DetachChildren() {
  // SetParent erases from children_, so the loop needs a copy.
  std::vector<Transform*> kids = children_;
  for (Transform* k : kids) k->SetParent(nullptr, true);
}

std::unique_ptr<Component> Transform::Clone() const { return nullptr; }

}  // namespace platform::engine
