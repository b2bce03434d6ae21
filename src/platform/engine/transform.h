#pragma once

#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"

namespace platform::engine {

enum class Space { World, Self };

// Told when a watched transform's local pose or parent is written, and when
// it goes. Lets a layer that caches world poses (physics) skip the transforms
// nobody moved. The tag is the watcher's own.
class TransformWatcher {
 public:
  virtual void OnTransformChanged(int tag) = 0;
  virtual void OnTransformGone(int tag) = 0;

 protected:
  ~TransformWatcher() = default;
};

// Position, rotation and scale of a GameObject, local to its parent. Every
// GameObject has exactly one, created with it.
class Transform final : public Component {
 public:
  Transform();
  ~Transform() override;

  Vector3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    Written();
  }
  Quaternion LocalRotation() const { return localRotation_; }
  void SetLocalRotation(const Quaternion& q);
  Vector3 LocalScale() const { return localScale_; }
  void SetLocalScale(const Vector3& s) {
    localScale_ = s;
    Written();
  }
  Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }
  void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPosition_ = p;
    SetLocalRotation(q);
  }

  // One watcher at a time; nullptr stops watching.
  void SetWatcher(TransformWatcher* watcher, int tag = 0) {
    watcher_ = watcher;
    watchTag_ = tag;
  }
  TransformWatcher* Watcher() const { return watcher_; }

  Vector3 Position() const;
  void SetPosition(const Vector3& p);
  Quaternion Rotation() const;
  void SetRotation(const Quaternion& q);
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetPosition(p);
    SetRotation(q);
  }
  // Product of the scales up the hierarchy (exact without rotated non-uniform scale).
  Vector3 LossyScale() const;

  Vector3 Forward() const { return Rotation() * Vector3::forward(); }
  Vector3 Right() const { return Rotation() * Vector3::right(); }
  Vector3 Up() const { return Rotation() * Vector3::up(); }
  void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }

  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const { return Rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const;
  Vector3 TransformVector(const Vector3& v) const;
  Vector3 InverseTransformVector(const Vector3& v) const;

  void Translate(const Vector3& delta, Space relativeTo = Space::Self);
  void Rotate(const Vector3& eulerDegrees, Space relativeTo = Space::Self);
  void Rotate(const Vector3& axis, float degrees, Space relativeTo = Space::Self);
  void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vector3::up());
  void LookAt(const Transform* target, const Vector3& worldUp = Vector3::up());

  Transform* Parent() const { return parent_; }
  // Keeps the world pose by default; `nullptr` makes the object a root.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* Root() const;
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& Children() const { return children_; }
  // A child by name, or a path of names separated by '/'.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* parent) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  void DetachChildren();

 protected:
  std::unique_ptr<Component> Clone() const override;

 private:
  friend class GameObject;
  friend struct detail::World;
  friend struct detail::ObjectRegistry;
  friend struct detail::RoutineScheduler;
  friend struct detail::SceneRegistry;

  void Written() {
    if (watcher_) watcher_->OnTransformChanged(watchTag_);
  }

  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  TransformWatcher* watcher_ = nullptr;
  int watchTag_ = 0;
};

}  // namespace platform::engine

#include "platform/engine/game_object.h"
