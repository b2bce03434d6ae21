/*
 * Keeps a world per engine and advances it step by step. A step integrates the awake bodies,
 * refreshes the cached poses and shapes of what changed, lifts bodies onto the ground plane, moves
 * shapes in or out of the resting grid, finds touching pairs and turns new ones into events.
 * Colliders sit in dense slots that are renumbered on removal, so contacts and grid entries use
 * the lasting order number, and slotOfOrder_ leads back to the slot. Watched transforms report
 * writes by node index; the node table is made again when a parent changes.
 */
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace platform::physics::detail {

using engine::Quaternion;
using engine::Vector3;

namespace {

// Holds the world weakly, so the registry does not keep it alive; Current sweeps out expired
// entries before it compares engine pointers.
struct Entry {
  engine::Engine* engine;
  std::weak_ptr<PhysicsWorld> world;
};

std::vector<Entry>& Registry() {
  static std::vector<Entry> entries;
  return entries;
}

float& Axis(Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

std::shared_ptr<PhysicsWorld> PhysicsWorld::Current(bool create) {
  engine::Engine* e = engine::Engine::Current();
  if (!e) return nullptr;
  auto& reg = Registry();
  std::erase_if(reg, [](const Entry& x) { return x.world.expired(); });
  for (const Entry& x : reg)
    if (x.engine == e) return x.world.lock();
  if (!create) return nullptr;
  auto world = std::make_shared<PhysicsWorld>(e);
  // The engine's callback owns the world, so it goes with the engine.
  e->AddPhaseCallback(engine::FramePhase::AfterFixedStep, [world] {
    // The flag is read at each fixed step, so automatic stepping can be switched without touching
    // the callback. With a fixed step of 0, Step returns at once.
    if (world->autoSimulation) world->Step(engine::Time::FixedDeltaTime());
  });
  reg.push_back({e, world});
  return world;
}

// ---- registration

Rigidbody* PhysicsWorld::FindBody(const Collider& c) {
  // Walks up from the collider's own object, so the nearest body wins. A body's slot is set by Add
  // and returns to -1 in Remove, so a body that is not registered is passed over.
  for (const engine::Transform* t = c.GetTransform(); t; t = t->Parent()) {
    engine::GameObject* go = t->GetGameObject();
    if (auto* b = go->GetComponent<Rigidbody>(); b && b->slot_ >= 0) return b;
  }
  return nullptr;
}

void PhysicsWorld::Add(Collider* c) {
  if (c->slot_ >= 0) return;
  // Given once and kept through later disabling and enabling, which keeps the order of events
  // stable. 0 means no order yet.
  if (c->order_ == 0) c->order_ = nextOrder_++;
  c->slot_ = static_cast<int>(colliders_.size());
  // colliders_, slots_ and seen_ run in parallel, indexed by slot, and have to grow and shrink
  // together.
  colliders_.push_back(c);
  slots_.emplace_back();
  seen_.push_back(0);
  if (slotOfOrder_.size() <= c->order_) slotOfOrder_.resize(c->order_ + 1, -1);
  slotOfOrder_[c->order_] = c->slot_;
  c->body_ = FindBody(*c);
  if (c->body_) c->body_->autoInertiaDirty_ = true;
  if (nodesStale_) return;  // the whole table is made again anyway
  const int node = NodeOf(c->GetTransform());
  slots_[c->slot_].node = node;
  nodeColliders_[node].push_back(c->slot_);
  // Has the next RefreshShapes look at this slot even though its transform was not written.
  dirtySlots_.push_back(c->slot_);
}

void PhysicsWorld::Remove(Collider* c) {
  if (c->slot_ < 0) return;
  const int slot = c->slot_;
  // Has to come first: it reads the collider and the cells stored at this slot, which the move
  // below overwrites.
  LeaveGrid(slot);
  const int last = static_cast<int>(colliders_.size()) - 1;
  // The last slot moves into the freed one: rename it where it is listed.
  auto rename = [slot, last](std::vector<int>& list) {
    std::erase(list, slot);
    if (last != slot) std::replace(list.begin(), list.end(), last, slot);
  };
  if (!nodesStale_) {
    rename(nodeColliders_[slots_[slot].node]);
    if (last != slot) rename(nodeColliders_[slots_[last].node]);
  }
  rename(moving_);
  rename(dirtySlots_);
  colliders_[slot] = colliders_[last];
  slots_[slot] = slots_[last];
  colliders_[slot]->slot_ = slot;
  slotOfOrder_[colliders_[slot]->order_] = slot;
  colliders_.pop_back();
  slots_.pop_back();
  seen_.pop_back();
  // Has to follow the renumbering above. When this collider was itself in the last slot, those
  // lines have just written its old slot back, here and in slot_.
  slotOfOrder_[c->order_] = -1;
  c->slot_ = -1;
  if (c->body_) c->body_->autoInertiaDirty_ = true;
  c->body_ = nullptr;
  if (c->order_ < contactsOf_.size()) {
    // A copy, because RemoveContact erases from the very list being walked. Dropping the contacts
    // here is what lets a collider that is enabled again raise a new enter.
    const std::vector<std::uint64_t> gone = contactsOf_[c->order_];
    for (std::uint64_t key : gone) RemoveContact(key);
  }
  // Transforms no collider hangs from any more stay watched until the table
  // is made again, once they are many.
  if (++removedSinceRebuild_ > colliders_.size() / 2 + 64) nodesStale_ = true;
}

void PhysicsWorld::Changed(Collider* c) {
  if (c->slot_ < 0) return;
  // The flag makes the collider count as moved even if its shape comes out the same, as after a
  // change of body or trigger flag. Listing a slot twice does no harm, since MarkSlot takes it
  // once.
  slots_[c->slot_].dirty = true;
  dirtySlots_.push_back(c->slot_);
}

void PhysicsWorld::LeaveGrid(int slot) {
  Slot& s = slots_[slot];
  if (!s.inGrid) return;
  // Uses the cells stored at insertion, not ones worked out from the present bounds, which may
  // already differ.
  grid_.Erase(colliders_[slot]->order_, s.cells);
  s.inGrid = false;
}

void PhysicsWorld::ResolveBodiesUnder(Rigidbody* b) {
  for (Collider* c : b->GetComponentsInChildren<Collider>()) {
    if (c->slot_ < 0) continue;
    // The search starts at the collider, so one that sits under a nearer body keeps that body and
    // is left alone.
    Rigidbody* now = FindBody(*c);
    if (now == c->body_) continue;
    c->body_ = now;
    Changed(c);
  }
}

void PhysicsWorld::Add(Rigidbody* b) {
  if (b->slot_ >= 0) return;
  // The slot has to be set before ResolveBodiesUnder, because FindBody accepts only bodies that
  // have one.
  b->slot_ = static_cast<int>(bodies_.size());
  bodies_.push_back(b);
  b->autoInertiaDirty_ = true;
  ResolveBodiesUnder(b);
  Wake(b);
}

void PhysicsWorld::Wake(Rigidbody* b) {
  // The flag keeps a body from being listed twice, which would integrate it twice in one step.
  if (b->awake_) return;
  b->awake_ = true;
  awake_.push_back(b);
}

void PhysicsWorld::WakeAll() {
  for (Rigidbody* b : bodies_) Wake(b);
}

void PhysicsWorld::Remove(Rigidbody* b) {
  if (b->slot_ < 0) return;
  const int slot = b->slot_;
  bodies_[slot] = bodies_.back();
  bodies_[slot]->slot_ = slot;
  bodies_.pop_back();
  // Set after the swap, which rewrites this body's own slot when it was the last one, and before
  // FindBody below, which would otherwise find this body again.
  b->slot_ = -1;
  if (b->awake_) {
    b->awake_ = false;
    std::erase(awake_, b);
  }
  // Matches by the stored body and not through the hierarchy, so colliders that were moved to
  // another parent are found too. Each goes to the next body above it or becomes static.
  for (Collider* c : colliders_)
    if (c->body_ == b) {
      c->body_ = FindBody(*c);
      Changed(c);
    }
}

Vector3 PhysicsWorld::AutoInertia(const Rigidbody& b) {
  if (!b.autoInertiaDirty_) return b.autoInertia_;
  b.autoInertiaDirty_ = false;
  // A solid box of the body's mass around its solid colliders, in its own axes.
  const engine::Transform* bt = b.GetTransform();
  bool any = false;
  Vector3 lo, hi;
  for (const Collider* c : colliders_) {
    if (c->body_ != &b || c->IsTrigger()) continue;
    const Bounds w = c->GetBounds();
    // Bits 0, 1 and 2 of k choose the maximum or minimum on x, y and z: k = 5 is maximum x,
    // minimum y, maximum z. All eight corners are needed because the body's axes may be turned
    // against the world box.
    for (int k = 0; k < 8; ++k) {
      Vector3 corner{k & 1 ? w.Max().x : w.Min().x, k & 2 ? w.Max().y : w.Min().y,
                     k & 4 ? w.Max().z : w.Min().z};
      Vector3 p = bt->InverseTransformPoint(corner);
      lo = any ? Vector3::Min(lo, p) : p;
      hi = any ? Vector3::Max(hi, p) : p;
      any = true;
    }
  }
  // Without a solid collider a unit cube stands in, which gives mass / 6 on each axis, the value
  // the fallback below uses as well.
  Vector3 s = any ? hi - lo : Vector3::one();
  // Inertia of a solid box: mass 12 and size (2, 1, 4) give (1 + 16, 4 + 16, 4 + 1) = (17, 20, 5).
  const float m = b.mass_ / 12.0f;
  b.autoInertia_ = {m * (s.y * s.y + s.z * s.z), m * (s.x * s.x + s.z * s.z),
                    m * (s.x * s.x + s.y * s.y)};
  // A flat or empty shape still turns.
  for (int i = 0; i < 3; ++i)
    if (!(Axis(b.autoInertia_, i) > 1e-6f)) Axis(b.autoInertia_, i) = b.mass_ / 6.0f;
  return b.autoInertia_;
}

// ---- the step

bool PhysicsWorld::Integrate(Rigidbody& b, float dt) {
  // Cleared before any early return, since RefreshShapes takes it as the sweep of the body's
  // colliders and a resting body must not keep an old one.
  b.lastMove_ = Vector3::zero();
  if (b.kinematic_) {
    b.force_ = b.torque_ = Vector3::zero();
    return false;
  }
  // While gravity acts on it, a body that is not kinematic does not count as at rest, even when it
  // lies on the ground plane.
  const bool pulled = b.useGravity_ && gravity.SqrMagnitude() > 0.0f;
  if (!pulled && b.velocity_.SqrMagnitude() == 0.0f && b.angularVelocity_.SqrMagnitude() == 0.0f &&
      b.force_.SqrMagnitude() == 0.0f && b.torque_.SqrMagnitude() == 0.0f)
    return false;  // at rest
  engine::Transform* t = b.GetTransform();
  const RigidbodyConstraints cons = b.constraints_;

  // Velocity is updated first and the new value moves the body. From rest, with gravity -9.81 and
  // a step of 0.02, v.y becomes -0.1962 and the body drops 0.003924 in that same step.
  Vector3 v = b.velocity_;
  if (pulled) v += gravity * dt;
  v += b.force_ * (dt / b.mass_);
  // The clamp keeps strong drag from reversing the motion: drag 60 at a step of 0.02 would give
  // the factor -0.2, and 0 is used instead.
  if (b.drag_ > 0.0f) v *= std::max(0.0f, 1.0f - b.drag_ * dt);
  if (HasAny(cons, RigidbodyConstraints::FreezePositionX)) v.x = 0.0f;
  if (HasAny(cons, RigidbodyConstraints::FreezePositionY)) v.y = 0.0f;
  if (HasAny(cons, RigidbodyConstraints::FreezePositionZ)) v.z = 0.0f;
  b.velocity_ = v;

  const Vector3 move = v * dt;
  if (move.SqrMagnitude() > 0.0f) t->SetPosition(t->Position() + move);
  b.lastMove_ = move;
  b.force_ = Vector3::zero();
  if (b.angularVelocity_.SqrMagnitude() == 0.0f && b.torque_.SqrMagnitude() == 0.0f) return true;

  Quaternion q = t->Rotation();
  const Quaternion inv = Quaternion::Inverse(q);
  const Vector3 inertia = b.inertiaSet_ ? b.inertia_ : AutoInertia(b);
  // Spin and torque are taken into the body's own axes, where the inertia is diagonal and the
  // rotation locks apply. The result is turned back to world axes below.
  Vector3 w = inv * b.angularVelocity_;
  const Vector3 tau = inv * b.torque_;
  const RigidbodyConstraints lockBit[3] = {RigidbodyConstraints::FreezeRotationX,
                                           RigidbodyConstraints::FreezeRotationY,
                                           RigidbodyConstraints::FreezeRotationZ};
  for (int i = 0; i < 3; ++i) {
    const float inertiaI = i == 0 ? inertia.x : (i == 1 ? inertia.y : inertia.z);
    float& wi = Axis(w, i);
    // An axis without positive inertia is treated as locked, which also avoids the division by
    // zero.
    if (HasAny(cons, lockBit[i]) || !(inertiaI > 0.0f)) {
      wi = 0.0f;
      continue;
    }
    wi += (i == 0 ? tau.x : (i == 1 ? tau.y : tau.z)) / inertiaI * dt;
  }
  if (b.angularDrag_ > 0.0f) w *= std::max(0.0f, 1.0f - b.angularDrag_ * dt);
  b.angularVelocity_ = q * w;
  b.torque_ = Vector3::zero();
  const float angle = b.angularVelocity_.Magnitude() * dt;
  if (angle > 0.0f) {
    // Angular velocity is in radians per second: 3.1416 over a step of 0.02 is 0.0628 radians, or
    // 3.6 degrees. The turn multiplies from the left because its axis is in world space, and
    // normalizing keeps rounding errors from building up.
    const float degrees = angle * (180.0f / 3.14159265358979f);
    t->SetRotation(Quaternion::Normalize(Quaternion::AngleAxis(degrees, b.angularVelocity_) * q));
  }
  return true;
}

// ---- poses

namespace {

// Columns of the rotation matrix of a unit quaternion.
void Columns(const Quaternion& q, Vector3 (&c)[3]) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  // Each column is where the rotation sends one unit axis. A quarter turn about y has y = w =
  // 0.7071, so c[0] is (0, 0, -1) and c[2] is (1, 0, 0).
  c[0] = {1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)};
  c[1] = {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)};
  c[2] = {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)};
}

// Same order as the engine's own transforms: scale, then rotate, then move.
void Compose(const engine::Vector3 (&pm)[3], const Vector3& pp, const Quaternion& lr,
             const Vector3& ls, const Vector3& lp, Vector3 (&m)[3], Vector3& p) {
  Vector3 local[3];
  Columns(lr, local);
  local[0] *= ls.x;
  local[1] *= ls.y;
  local[2] *= ls.z;
  // Works on the parent's full columns, which can hold shear from uneven scales, something a
  // rotation and a scale alone could not express.
  for (int i = 0; i < 3; ++i)
    m[i] = pm[0] * local[i].x + pm[1] * local[i].y + pm[2] * local[i].z;
  p = pm[0] * lp.x + pm[1] * lp.y + pm[2] * lp.z + pp;
}

// Leaves the sweep out; RefreshShapes checks that on its own.
bool SameShape(const Shape& a, const Shape& b) {
  return a.center.Equals(b.center) && a.axis[0].Equals(b.axis[0]) && a.axis[1].Equals(b.axis[1]) &&
         a.axis[2].Equals(b.axis[2]) && a.half.Equals(b.half) && a.radius == b.radius;
}

}  // namespace

void PhysicsWorld::ComputeWorld(int node) {
  const Node& n = nodes_[node];
  Pose& w = poses_[node];
  // Reads the parent's stored pose, so the parent has to be computed before its children.
  if (n.parent < 0) {
    const Vector3 ident[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    Compose(ident, Vector3::zero(), n.lr, n.ls, n.lp, w.m, w.wp);
    w.wr = n.lr;
    w.ws = n.ls;
    return;
  }
  const Pose& p = poses_[n.parent];
  Compose(p.m, p.wp, n.lr, n.ls, n.lp, w.m, w.wp);
  // The plain product: only its axes are used, so no canonical sign needed.
  const Quaternion& a = p.wr;
  const Quaternion& b = n.lr;
  w.wr = {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  // A product per axis that ignores the rotation between the levels. ShapeAt takes sizes and radii
  // from it, while the centre goes through m.
  w.ws = Vector3::Scale(p.ws, n.ls);
}

int PhysicsWorld::NodeOf(const engine::Transform* t) {
  if (auto it = nodeIndex_.find(t); it != nodeIndex_.end()) return it->second;
  // The parent is entered first, so its index is lower than the child's. The sort in RefreshNodes
  // relies on this to handle parents first.
  const int parent = t->Parent() ? NodeOf(t->Parent()) : -1;
  Node n;
  n.t = t;
  n.parentT = t->Parent();
  n.parent = parent;
  n.lp = t->LocalPosition();
  n.lr = t->LocalRotation();
  n.ls = t->LocalScale();
  const int index = static_cast<int>(nodes_.size());
  nodes_.push_back(n);
  poses_.emplace_back();
  nodeChildren_.emplace_back();
  nodeColliders_.emplace_back();
  nodeChanged_.push_back(0);
  nodeWritten_.push_back(0);
  if (parent >= 0) nodeChildren_[parent].push_back(index);
  nodeIndex_.emplace(t, index);
  ComputeWorld(index);
  const_cast<engine::Transform*>(t)->SetWatcher(this, index);
  return index;
}

PhysicsWorld::~PhysicsWorld() { Unwatch(); }

void PhysicsWorld::Unwatch() {
  // Skips transforms that are gone and those whose watcher is no longer this world.
  for (const Node& n : nodes_)
    if (n.t && n.t->Watcher() == this) const_cast<engine::Transform*>(n.t)->SetWatcher(nullptr);
}

void PhysicsWorld::OnTransformChanged(int node) {
  // The flag queues a node once between refreshes, however often its transform is written.
  if (node < 0 || node >= static_cast<int>(nodes_.size()) || nodeWritten_[node]) return;
  nodeWritten_[node] = 1;
  written_.push_back(node);
}

void PhysicsWorld::OnTransformGone(int node) {
  if (node < 0 || node >= static_cast<int>(nodes_.size())) return;
  // Its colliders and children go with it, or were moved away (which a
  // parent check sees); nothing reads it again.
  nodeIndex_.erase(nodes_[node].t);
  // The node keeps its place so that other indices stay valid; RefreshNodes and Unwatch skip the
  // null pointer. With the map entry erased, a new transform at the same address gets a node of
  // its own.
  nodes_[node].t = nullptr;
}

void PhysicsWorld::RebuildNodes() {
  // Has to run while nodes_ still lists the watched transforms.
  Unwatch();
  nodes_.clear();
  poses_.clear();
  nodeChildren_.clear();
  nodeColliders_.clear();
  nodeChanged_.clear();
  nodeWritten_.clear();
  nodeIndex_.clear();
  for (std::size_t i = 0; i < colliders_.size(); ++i) {
    const int node = NodeOf(colliders_[i]->GetTransform());
    slots_[i].node = node;
    nodeColliders_[node].push_back(static_cast<int>(i));
  }
  const std::size_t n = nodes_.size();
  // NodeOf has already computed the poses. Marking and listing all nodes makes RefreshShapes read
  // each shape again and clear the marks afterwards.
  nodeChanged_.assign(n, 1);
  written_.clear();
  changed_.resize(n);
  for (std::size_t i = 0; i < n; ++i) changed_[i] = static_cast<int>(i);
  removedSinceRebuild_ = 0;
  nodesStale_ = false;
}

bool PhysicsWorld::RefreshNodes() {
  // Returns false as soon as a written transform has a new parent. The lists are then half
  // processed, so the caller has to follow with RebuildNodes, which resets them.
  changed_.clear();
  for (int i : written_) {
    nodeWritten_[i] = 0;
    Node& n = nodes_[i];
    if (!n.t) continue;                          // gone since it was written
    if (n.t->Parent() != n.parentT) return false;  // re-parented: a new table
    const Vector3 lp = n.t->LocalPosition();
    const Quaternion lr = n.t->LocalRotation();
    const Vector3 ls = n.t->LocalScale();
    // A write that left the same local values ends here and causes no work on shapes.
    if (lp.Equals(n.lp) && lr.Equals(n.lr) && ls.Equals(n.ls)) continue;
    n.lp = lp;
    n.lr = lr;
    n.ls = ls;
    changed_.push_back(i);
  }
  written_.clear();
  // Parents first; a change reaches everything below it.
  std::sort(changed_.begin(), changed_.end());
  // Fixed before the loop, because changed_ grows while subtrees are walked. Mark 1 means the
  // node's own values changed, 2 that its pose is done. For a chain 0, 1, 2 with 0 and 2 changed,
  // root 0 recomputes all three, the list becomes 0, 2, 1, 2, and root 2 is skipped; MarkSlot
  // absorbs the repeat.
  const std::size_t roots = changed_.size();
  for (std::size_t k = 0; k < roots; ++k) nodeChanged_[changed_[k]] = 1;
  std::vector<int>& out = changed_;
  for (std::size_t k = 0; k < roots; ++k) {
    const int root = out[k];
    if (nodeChanged_[root] == 2) continue;  // done under a changed parent
    // Depth first through the subtree, parents before children.
    std::vector<int>& stack = marked_;  // free until the slots are marked
    stack.assign(1, root);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      if (nodeChanged_[i] == 2) continue;
      nodeChanged_[i] = 2;
      ComputeWorld(i);
      if (i != root) out.push_back(i);
      for (int c : nodeChildren_[i]) stack.push_back(c);
    }
  }
  return true;
}

Shape PhysicsWorld::ShapeAt(int slot) const {
  const Collider& c = *colliders_[slot];
  const Pose& n = poses_[slots_[slot].node];
  Shape s;
  // Mirrored objects have negative scale, but sizes must stay positive. A sphere of radius 0.5 at
  // scale (1, 2, -3) gets the radius 1.5.
  const Vector3 scale{std::fabs(n.ws.x), std::fabs(n.ws.y), std::fabs(n.ws.z)};
  auto place = [&](const Vector3& local) { return n.m[0] * local.x + n.m[1] * local.y + n.m[2] * local.z + n.wp; };
  if (c.IsSphere()) {
    const auto& sphere = static_cast<const SphereCollider&>(c);
    s.sphere = true;
    s.center = place(sphere.Center());
    s.radius = std::fabs(sphere.Radius()) * std::max({scale.x, scale.y, scale.z});
    return s;
  }
  const auto& box = static_cast<const BoxCollider&>(c);
  s.center = place(box.Center());
  // Taken from the rotation and not from m, whose columns also carry the scale that half already
  // includes.
  Columns(n.wr, s.axis);
  const Vector3 size = box.Size();
  s.half = {std::fabs(size.x) * scale.x * 0.5f, std::fabs(size.y) * scale.y * 0.5f,
            std::fabs(size.z) * scale.z * 0.5f};
  return s;
}

void PhysicsWorld::MarkSlot(int slot) {
  // Comparing stamps saves clearing an array each step: RefreshShapes raises stamp_, and the old
  // marks no longer match.
  if (markStamp_[slot] == stamp_) return;
  markStamp_[slot] = stamp_;
  marked_.push_back(slot);
}

void PhysicsWorld::RefreshShapes() {
  const bool all = broadPhase == BroadPhase::AllPairs;
  bool rebuilt = false;
  if (all) {
    nodesStale_ = true;  // not kept up meanwhile
  } else if (nodesStale_ || !RefreshNodes()) {
    RebuildNodes();  // every node counts as changed
    rebuilt = true;
  }

  // The slots to look at: those under a changed node, those that moved last
  // step (they may have stopped), and those whose settings changed.
  ++stamp_;
  markStamp_.resize(colliders_.size(), 0);
  marked_.clear();
  if (all || rebuilt) {
    for (std::size_t i = 0; i < colliders_.size(); ++i) MarkSlot(static_cast<int>(i));
  } else {
    for (int n : changed_)
      for (int c : nodeColliders_[n]) MarkSlot(c);
    for (int i : moving_) MarkSlot(i);
    for (std::size_t i = 0; i < dirtySlots_.size(); ++i) MarkSlot(dirtySlots_[i]);
  }
  dirtySlots_.clear();
  // Slot order makes the lists below independent of the order in which the marks came in.
  std::sort(marked_.begin(), marked_.end());

  moving_.clear();
  stopped_.clear();
  for (int i : marked_) {
    Slot& s = slots_[i];
    bool moved = s.dirty;
    if (all) {
      // The yardstick: every pose from the transforms, every collider tested.
      s.shape = ShapeOf(*colliders_[i]);
      moved = true;
    } else if (s.dirty || nodeChanged_[s.node]) {
      const Shape now = ShapeAt(i);
      moved = moved || !SameShape(now, s.shape);
      s.shape = now;
    }
    // A body's sweep moves its transform, so a collider whose chain did not
    // change has none.
    const Rigidbody* b = colliders_[i]->body_;
    s.shape.sweep = b ? b->lastMove_ : Vector3::zero();
    moved = moved || s.shape.sweep.SqrMagnitude() > 0.0f;
    s.dirty = false;
    // A collider that moved goes to moving_. One that did not, but is still outside the grid, has
    // just come to rest and goes to stopped_. One already in the grid stays there and costs
    // nothing further.
    s.moving = moved;
    if (moved)
      moving_.push_back(i);
    else if (!s.inGrid)
      stopped_.push_back(i);
  }
  // Cleared only now because the loop above reads the marks. A leftover 2 would make RefreshNodes
  // skip the node and its subtree when reached from a changed parent.
  for (int n : changed_) nodeChanged_[n] = 0;
}

void PhysicsWorld::ApplyGround() {
  if (!ground) return;
  const float h = *ground;
  for (std::size_t k = 0; k < moving_.size(); ++k) {
    const int i = moving_[k];
    Rigidbody* b = colliders_[i]->body_;
    if (!b || b->kinematic_ || colliders_[i]->IsTrigger()) continue;
    // The lowest solid of this body among the moving colliders.
    float bottom = slots_[i].shape.Bottom();
    bool first = true;
    for (std::size_t q = 0; q < moving_.size(); ++q) {
      const int j = moving_[q];
      if (colliders_[j]->body_ != b || colliders_[j]->IsTrigger()) continue;
      // An earlier entry of the same body means that the body has been handled already, so it is
      // lifted and slowed once per step.
      if (q < k) {
        first = false;
        break;
      }
      bottom = std::min(bottom, slots_[j].shape.Bottom());
    }
    if (!first || bottom >= h) continue;
    // With the plane at 0 and the lowest point at -0.2, the whole body goes up by 0.2.
    const Vector3 lift{0.0f, h - bottom, 0.0f};
    engine::Transform* t = b->GetTransform();
    t->SetPosition(t->Position() + lift);
    // The shapes were computed before the lift, so they are shifted by hand, triggers included,
    // for this step's tests to see the lifted position.
    for (int j : moving_)
      if (colliders_[j]->body_ == b) slots_[j].shape.Translate(lift);
    // Resting on the plane: no sinking, some friction, the tumble dies down.
    Vector3 v = b->velocity_;
    // Without this, gravity would add to the falling speed at every step although the body no
    // longer sinks. The factors below apply per step, whatever its length: a speed of 10 becomes
    // 9, then 8.1.
    if (v.y < 0.0f) v.y = 0.0f;
    v.x *= 0.9f;
    v.z *= 0.9f;
    b->velocity_ = v;
    b->angularVelocity_ *= 0.9f;
  }
}

void PhysicsWorld::PlaceShapes() {
  // Runs after ApplyGround so that the bounds include the lift. Moving colliders leave the grid,
  // which serves only the moving-against-resting search.
  for (int i : moving_) {
    slots_[i].bounds = slots_[i].shape.SweptBounds();
    LeaveGrid(i);
  }
  // In this mode each collider counted as moved, so the loop above has set all the bounds and none
  // is left in the grid.
  if (broadPhase == BroadPhase::AllPairs) return;
  // Colliders that came to rest join the grid.
  for (int i : stopped_) {
    Slot& s = slots_[i];
    s.bounds = s.shape.SweptBounds();
    s.cells = grid_.Insert(colliders_[i]->order_, s.bounds);
    s.inGrid = true;
  }
}

// ---- pairs

bool PhysicsWorld::Tested(const Collider& a, const Collider& b) const {
  if (!a.body_ && !b.body_) return false;  // static against static
  return a.body_ != b.body_;                 // a body never meets itself
}

void PhysicsWorld::TestPair(int i, int j) {
  const Collider& a = *colliders_[i];
  const Collider& b = *colliders_[j];
  if (!Tested(a, b)) return;
  if (!Touch(slots_[i].shape, slots_[j].shape)) return;
  // The lower order goes first whichever way round the pair was found, and the events later
  // address their two sides in this order.
  if (a.order_ < b.order_)
    found_.push_back({PairKey(a.order_, b.order_), i, j});
  else
    found_.push_back({PairKey(a.order_, b.order_), j, i});
}

void PhysicsWorld::FindPairsAll() {
  const int n = static_cast<int>(colliders_.size());
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (slots_[i].bounds.Intersects(slots_[j].bounds)) TestPair(i, j);
}

void PhysicsWorld::FindPairsGrid() {
  // Moving against resting: the grid cells under each swept box.
  for (int i : moving_) {
    // A resting collider can come back from several cells; a fresh stamp for each moving collider
    // lets the pair be tested once.
    const std::uint32_t stamp = ++stamp_;
    grid_.Query(slots_[i].bounds, [&](std::uint32_t id) {
      const int j = SlotOfOrder(id);
      if (j < 0 || seen_[j] == stamp) return;
      seen_[j] = stamp;
      TestPair(i, j);
    });
  }
  // Moving against moving: sorted along the ground axis they spread over
  // most (the track runs along x and z in turn), each meets those it overlaps.
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (int i : moving_) {
    const Vector3 c = slots_[i].bounds.center;
    lo[0] = std::min(lo[0], c.x), hi[0] = std::max(hi[0], c.x);
    lo[1] = std::min(lo[1], c.z), hi[1] = std::max(hi[1], c.z);
  }
  // With centres spread over 200 along z and 20 along x, sorting along z leaves fewer overlapping
  // intervals to compare.
  const bool alongZ = hi[1] - lo[1] > hi[0] - lo[0];
  auto minOf = [&](int i) { return alongZ ? slots_[i].bounds.Min().z : slots_[i].bounds.Min().x; };
  auto maxOf = [&](int i) { return alongZ ? slots_[i].bounds.Max().z : slots_[i].bounds.Max().x; };
  // Reorders moving_ itself; UpdateContacts sorts the pairs found, so this order does not decide
  // the order of events.
  std::sort(moving_.begin(), moving_.end(), [&](int a, int b) { return minOf(a) < minOf(b); });
  for (std::size_t k = 0; k < moving_.size(); ++k) {
    const float end = maxOf(moving_[k]);
    const Rigidbody* body = colliders_[moving_[k]]->body_;
    for (std::size_t q = k + 1; q < moving_.size(); ++q) {
      // Starts are ascending, so the first one past the end rules out the rest. Among [0, 5], [3,
      // 4] and [6, 8], the first meets the second and stops at the third.
      if (minOf(moving_[q]) > end) break;
      if (body && colliders_[moving_[q]]->body_ == body) continue;  // a body never meets itself
      if (slots_[moving_[k]].bounds.Intersects(slots_[moving_[q]].bounds)) TestPair(moving_[k], moving_[q]);
    }
  }
}

void PhysicsWorld::AddContact(std::uint64_t key) {
  if (!contacts_.insert(key).second) return;
  // The two halves of the key are the orders of the two colliders. Each keeps its own list, so its
  // contacts are found without searching the whole set.
  for (std::uint32_t order : {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)}) {
    if (contactsOf_.size() <= order) contactsOf_.resize(order + 1);
    contactsOf_[order].push_back(key);
  }
}

void PhysicsWorld::RemoveContact(std::uint64_t key) {
  if (!contacts_.erase(key)) return;
  for (std::uint32_t order : {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)})
    if (order < contactsOf_.size()) std::erase(contactsOf_[order], key);
}

void PhysicsWorld::UpdateContacts() {
  std::sort(found_.begin(), found_.end());
  events_.clear();
  // Pairs of two resting colliders keep their state untested; a collider
  // that moved keeps only the contacts found again this step.
  recheck_.clear();
  for (int m : moving_) {
    const std::uint32_t order = colliders_[m]->order_;
    if (order < contactsOf_.size()) recheck_.insert(recheck_.end(), contactsOf_[order].begin(), contactsOf_[order].end());
  }
  std::sort(recheck_.begin(), recheck_.end());
  // A pair of two moving colliders is collected from both sides. A duplicate left in would be
  // fatal to the contact: the search below marks just the first copy as found again, and the last
  // loop would remove the contact for the other.
  recheck_.erase(std::unique(recheck_.begin(), recheck_.end()), recheck_.end());
  refound_.assign(recheck_.size(), 0);
  for (const Found& f : found_) {
    Slot& sa = slots_[f.i];
    Slot& sb = slots_[f.j];
    // Tracked only while they overlap at the end of the step: a body that
    // swept through a trigger is out of it again.
    bool swept = sa.shape.sweep.SqrMagnitude() > 0.0f || sb.shape.sweep.SqrMagnitude() > 0.0f;
    bool endsInside = true;
    if (swept) {
      Shape a = sa.shape, b = sb.shape;
      a.sweep = b.sweep = Vector3::zero();
      endsInside = Touch(a, b);
    }
    // Read before AddContact, or a new pair would look like an old one and raise no event.
    const bool was = contacts_.contains(f.key);
    // Only a pair already in contact can be one to recheck.
    if (endsInside && was) {
      if (auto it = std::lower_bound(recheck_.begin(), recheck_.end(), f.key); it != recheck_.end() && *it == f.key)
        refound_[static_cast<std::size_t>(it - recheck_.begin())] = 1;
    } else if (endsInside) {
      AddContact(f.key);
    }
    // A pair touched only in passing still gets its enter although it is not tracked. At 45 m/s
    // and a step of 0.02 a body covers 0.9 m, enough to cross a thin trigger within one step.
    if (was) continue;
    Collider* a = colliders_[f.i];
    Collider* b = colliders_[f.j];
    const bool trigger = a->IsTrigger() || b->IsTrigger();
    // Pairs dropped here stay tracked as contacts, so they raise no enter later either while the
    // contact lasts.
    if (!trigger) {
      // Two resting solids (kinematic or static) raise nothing.
      const bool aMoves = a->body_ && !a->body_->kinematic_;
      const bool bMoves = b->body_ && !b->body_->kinematic_;
      if (!aMoves && !bMoves) continue;
    }
    // The velocities are stored now because handlers of earlier events may change them before this
    // one is delivered.
    events_.push_back({a, b, a->body_ ? a->body_->velocity_ : Vector3::zero(),
                       b->body_ ? b->body_->velocity_ : Vector3::zero(), trigger});
  }
  for (std::size_t k = 0; k < recheck_.size(); ++k)
    if (!refound_[k]) RemoveContact(recheck_[k]);
}

void PhysicsWorld::Step(float dt) {
  // Written as a negation so that a step that is not a number is refused as well. The flag keeps a
  // step from starting inside another.
  if (!(dt > 0.0f) || stepping_) return;
  stepping_ = true;
  // Bodies at rest leave the list (their last move is zero) until woken.
  std::erase_if(awake_, [&](Rigidbody* b) {
    if (Integrate(*b, dt)) return false;
    b->awake_ = false;
    return true;
  });
  // Needs the positions and last moves left by the integration, and has to fill moving_ and
  // stopped_ before the two calls below use them.
  RefreshShapes();
  ApplyGround();
  PlaceShapes();
  found_.clear();
  if (broadPhase == BroadPhase::AllPairs)
    FindPairsAll();
  else
    FindPairsGrid();
  UpdateContacts();
  stepping_ = false;
  // Called with stepping_ already cleared, so a handler may run a step of its own.
  Raise();
}

namespace {

// Listeners are collected before the first call, so components that a handler adds do not get this
// event and the walk over the component list is not disturbed.
template <class F>
void Deliver(Collider& self, Collider& other, F&& call) {
  // Handlers may destroy components: hold them by handle.
  std::vector<std::pair<engine::WeakRef<engine::Component>, IContactListener*>> listeners;
  for (engine::Component* c : self.GetGameObject()->Components())
    if (auto* l = dynamic_cast<IContactListener*>(c)) listeners.emplace_back(c, l);
  for (auto& [handle, l] : listeners) {
    // Checked before each call, since the previous listener may have destroyed this one or either
    // collider.
    if (!handle.IsAlive() || !self.IsAlive() || !other.IsAlive()) continue;
    // A handler that throws is logged and does not keep the remaining listeners and events from
    // being delivered.
    try {
      call(*l);
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Failure in a contact event: ") + e.what());
    } catch (...) {
      engine::Log::Error("Failure in a contact event: unknown failure");
    }
  }
}

void Side(Collider& self, Collider& other, const Vector3& selfV, const Vector3& otherV,
          bool trigger) {
  if (trigger) {
    Deliver(self, other, [&](IContactListener& l) { l.OnTriggerEnter(other); });
    return;
  }
  Collision c;
  c.collider = &other;
  c.gameObject = other.GetGameObject();
  c.transform = other.GetTransform();
  // Read at delivery: it is null if an earlier handler has disabled the other collider.
  c.rigidbody = other.AttachedRigidbody();
  // With this side at 10 along x and the other at 4, this side is told -6; the call for the other
  // side swaps the arguments and tells it 6.
  c.relativeVelocity = otherV - selfV;
  Deliver(self, other, [&](IContactListener& l) { l.OnCollisionEnter(c); });
}

}  // namespace

void PhysicsWorld::Raise() {
  // Handlers may step, enable or destroy: work on our own copy.
  std::vector<Event> batch;
  batch.swap(events_);
  for (Event& e : batch) {
    // Liveness is checked again for the second side because handlers of the first may destroy
    // either collider. One that was merely disabled still gets its event.
    if (Collider* a = e.a.Get(); a && e.b.IsAlive()) Side(*a, *e.b.Get(), e.va, e.vb, e.trigger);
    if (Collider* b = e.b.Get(); b && e.a.IsAlive()) Side(*b, *e.a.Get(), e.vb, e.va, e.trigger);
  }
}

}  // namespace platform::physics::detail
