#pragma once

// The physics world of one engine. Internal to the physics layer: game code
// uses the components and the Physics facade.
//
// Each step it integrates the bodies, then works out again the world poses
// below the transforms written since the last step: it watches every
// transform a collider hangs from, so nobody's pose is read for nothing. Colliders whose
// pose did not change and that did not sweep are at rest: they sit in a grid,
// and pairs of two resting colliders keep their contact state without a test.
// Only moving colliders look for contacts, so the cost follows the motion.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"
#include "platform/physics/broad_phase.h"
#include "platform/physics/physics.h"
#include "platform/physics/shape.h"

namespace platform::engine {
class Engine;
class Transform;
}  // namespace platform::engine

namespace platform::physics::detail {

class PhysicsWorld final : public engine::TransformWatcher {
 public:
  // The world of the current engine; made on first use when `create`.
  static std::shared_ptr<PhysicsWorld> Current(bool create);

  explicit PhysicsWorld(engine::Engine* engine) : engine_(engine) {}
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void OnTransformChanged(int node) override;
  void OnTransformGone(int node) override;

  void Add(Collider* c);
  void Remove(Collider* c);
  // A shape setting or the trigger flag changed.
  void Changed(Collider* c);
  void Add(Rigidbody* b);
  void Remove(Rigidbody* b);
  void Wake(Rigidbody* b);
  void WakeAll();

  void Step(float dt);
  engine::Vector3 AutoInertia(const Rigidbody& b);

  engine::Vector3 gravity{0.0f, -9.81f, 0.0f};
  std::optional<float> ground;
  bool autoSimulation = true;
  BroadPhase broadPhase = BroadPhase::Grid;
  int ContactCount() const { return static_cast<int>(contacts_.size()); }
  engine::Engine* GetEngine() const { return engine_; }

 private:
  // A transform some collider hangs from, with its local pose as last seen.
  // Read every step, so kept small.
  struct Node {
    const engine::Transform* t = nullptr;
    const engine::Transform* parentT = nullptr;
    int parent = -1;  // node index; parents come before their children
    engine::Vector3 lp;
    engine::Quaternion lr;
    engine::Vector3 ls;
  };
  // Its world pose.
  struct Pose {
    engine::Vector3 wp, ws;  // world position and lossy scale
    engine::Quaternion wr;
    engine::Vector3 m[3];    // world images of the local axes, scale included
  };
  // Per collider slot.
  struct Slot {
    Shape shape;
    Bounds bounds;  // around the swept shape
    RestingGrid::Cells cells;
    int node = -1;
    bool inGrid = false;
    bool dirty = true;   // new, or its settings changed
    bool moving = false;  // this step
  };
  struct Found {
    std::uint64_t key;
    int i, j;  // collider slots, the earlier-enabled first
    bool operator<(const Found& o) const { return key < o.key; }
  };
  struct Event {
    engine::WeakRef<Collider> a, b;
    engine::Vector3 va, vb;
    bool trigger;
  };

  // Whether the body is still moving after the step.
  bool Integrate(Rigidbody& b, float dt);
  int NodeOf(const engine::Transform* t);
  void RebuildNodes();
  bool RefreshNodes();
  void Unwatch();
  void MarkSlot(int slot);
  void RefreshShapes();
  void PlaceShapes();
  void ComputeWorld(int node);
  Shape ShapeAt(int slot) const;
  void ApplyGround();
  void FindPairsGrid();
  void FindPairsAll();
  void TestPair(int i, int j);
  void UpdateContacts();
  void AddContact(std::uint64_t key);
  void RemoveContact(std::uint64_t key);
  void Raise();
  void ResolveBodiesUnder(Rigidbody* b);
  static Rigidbody* FindBody(const Collider& c);
  bool Tested(const Collider& a, const Collider& b) const;
  void LeaveGrid(int slot);
  int SlotOfOrder(std::uint32_t order) const {
    return order < slotOfOrder_.size() ? slotOfOrder_[order] : -1;
  }

  engine::Engine* engine_;
  std::vector<Collider*> colliders_;
  std::vector<Slot> slots_;
  std::vector<std::int32_t> slotOfOrder_;  // by enabling order; -1 when not registered
  std::vector<Rigidbody*> bodies_;
  std::vector<Rigidbody*> awake_;  // bodies the step integrates
  std::vector<Node> nodes_;
  std::vector<Pose> poses_;
  std::vector<std::uint8_t> nodeChanged_;  // by node, this step
  std::vector<std::uint8_t> nodeWritten_;  // by node, since the last step
  std::vector<int> written_;               // nodes written since the last step
  std::vector<int> changed_;               // nodes whose pose changed this step
  std::vector<std::vector<int>> nodeChildren_;   // by node
  std::vector<std::vector<int>> nodeColliders_;  // slots, by node
  std::size_t removedSinceRebuild_ = 0;
  std::vector<int> marked_;                // slots to look at this step
  std::vector<int> dirtySlots_;
  std::vector<std::uint32_t> markStamp_;   // by slot
  std::unordered_map<const engine::Transform*, int> nodeIndex_;
  bool nodesStale_ = true;
  RestingGrid grid_;
  std::vector<int> moving_;   // slots moving this step
  std::vector<int> stopped_;  // slots that came to rest this step
  std::vector<std::uint32_t> seen_;  // query stamps by slot
  std::uint32_t stamp_ = 0;
  // Pairs in contact, and each collider's own (by enabling order), so a step
  // looks again only at the contacts of colliders that moved.
  std::unordered_set<std::uint64_t> contacts_;
  std::vector<std::vector<std::uint64_t>> contactsOf_;
  std::vector<std::uint64_t> recheck_;
  std::vector<std::uint8_t> refound_;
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
