#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"

namespace platform::physics {

class Rigidbody;
namespace detail {
class PhysicsWorld;
}

// An axis-aligned box in world space.
struct Bounds {
  engine::Vector3 center;
  engine::Vector3 extents;  // half the size
  engine::Vector3 Min() const { return center - extents; }
  engine::Vector3 Max() const { return center + extents; }
  engine::Vector3 Size() const { return extents * 2.0f; }
  bool Intersects(const Bounds& o) const;
  bool Contains(const engine::Vector3& p) const;
};

// Base of the shapes. Enable and disable it like any component (SetEnabled);
// see physics.h for how contacts and events work.
class Collider : public engine::Component {
 public:
  ~Collider() override;

  bool IsSphere() const { return sphere_; }
  bool IsTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger) {
    isTrigger_ = trigger;
    Changed();
  }

  // The body this collider moves with (nullptr: static). Found when the
  // collider or a body above it is enabled.
  Rigidbody* AttachedRigidbody() const { return body_; }

  // The world box around the shape, from the transform as it is now.
  Bounds GetBounds() const;

  // Whether the shapes overlap now (touching counts), whatever their flags.
  bool Overlaps(const Collider& other) const;

 protected:
  explicit Collider(bool sphere) : sphere_(sphere) {}
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void CopyTo(Collider& copy) const;
  // Tells the world that the shape or a flag changed.
  void Changed();

 private:
  friend class detail::PhysicsWorld;
  friend class Rigidbody;

  Rigidbody* body_ = nullptr;
  std::shared_ptr<detail::PhysicsWorld> world_;  // set while registered
  std::uint32_t order_ = 0;                      // first-enabling order, 0 until then
  int slot_ = -1;
  bool isTrigger_ = false;
  bool sphere_ = false;
};

class BoxCollider final : public Collider {
 public:
  BoxCollider() : Collider(false) {}
  engine::Vector3 Center() const { return center_; }
  void SetCenter(const engine::Vector3& c) {
    center_ = c;
    Changed();
  }
  // Full size along the object's own axes; (1, 1, 1) by default.
  engine::Vector3 Size() const { return size_; }
  void SetSize(const engine::Vector3& s) {
    size_ = s;
    Changed();
  }

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  engine::Vector3 center_;
  engine::Vector3 size_ = engine::Vector3::one();
};

class SphereCollider final : public Collider {
 public:
  SphereCollider() : Collider(true) {}
  engine::Vector3 Center() const { return center_; }
  void SetCenter(const engine::Vector3& c) {
    center_ = c;
    Changed();
  }
  // 0.5 by default.
  float Radius() const { return radius_; }
  void SetRadius(float r) {
    radius_ = r;
    Changed();
  }

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  engine::Vector3 center_;
  float radius_ = 0.5f;
};

}  // namespace platform::physics
