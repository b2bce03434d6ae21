#pragma once

// The physics world of one engine. Internal to the physics layer: game code
// uses the components and the Physics facade.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/vector3.h"
#include "platform/physics/physics.h"
#include "platform/physics/shape.h"

namespace platform::engine {
class Engine;
}

namespace platform::physics::detail {

class PhysicsWorld {
 public:
  // The world of the current engine; made on first use when `create`.
  static std::shared_ptr<PhysicsWorld> Current(bool create);

  explicit PhysicsWorld(engine::Engine* engine) : engine_(engine) {}

  void Add(Collider* c);
  void Remove(Collider* c);
  void Add(Rigidbody* b);
  void Remove(Rigidbody* b);

  void Step(float dt);
  engine::Vector3 AutoInertia(const Rigidbody& b);

  engine::Vector3 gravity{0.0f, -9.81f, 0.0f};
  std::optional<float> ground;
  bool autoSimulation = true;
  BroadPhase broadPhase = BroadPhase::Grid;
  int ContactCount() const { return static_cast<int>(contacts_.size()); }
  engine::Engine* GetEngine() const { return engine_; }

 private:
  struct Event {
    engine::WeakRef<Collider> a, b;
    engine::Vector3 va, vb;
    bool trigger;
  };

  void Integrate(Rigidbody& b, float dt);
  void BuildShapes();
  void ApplyGround();
  struct Found {
    std::uint64_t key;
    int i, j;  // collider slots
    bool operator<(const Found& o) const { return key < o.key; }
  };
  void FindPairs(std::vector<Found>& out);
  void TestPair(int i, int j, std::vector<Found>& out);
  void Raise(std::vector<Event>& events);
  void ResolveBodiesUnder(Rigidbody* b);
  static Rigidbody* FindBody(const Collider& c);
  bool Tested(const Collider& a, const Collider& b) const;

  engine::Engine* engine_;
  std::vector<Collider*> colliders_;
  std::vector<Shape> shapes_;  // by collider slot, rebuilt each step
  std::vector<Rigidbody*> bodies_;
  std::vector<std::uint64_t> contacts_;  // sorted pair keys
  std::vector<Found> found_;
  std::vector<Event> events_;
  std::uint32_t nextOrder_ = 1;
  bool stepping_ = false;
};

// Key of a pair: the lower enabling order in the high half.
inline std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

}  // namespace platform::physics::detail
