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
    if (world->autoSimulation) world->Step(engine::Time::FixedDeltaTime());
  });
  reg.push_back({e, world});
  return world;
}

// ---- registration

Rigidbody* PhysicsWorld::FindBody(const Collider& c) {
  for (const engine::Transform* t = c.GetTransform(); t; t = t->Parent()) {
    engine::GameObject* go = t->GetGameObject();
    if (auto* b = go->GetComponent<Rigidbody>(); b && b->slot_ >= 0) return b;
  }
  return nullptr;
}

void PhysicsWorld::Add(Collider* c) {
  if (c->slot_ >= 0) return;
  if (c->order_ == 0) c->order_ = nextOrder_++;
  c->slot_ = static_cast<int>(colliders_.size());
  colliders_.push_back(c);
  c->body_ = FindBody(*c);
  if (c->body_) c->body_->autoInertiaDirty_ = true;
}

void PhysicsWorld::Remove(Collider* c) {
  if (c->slot_ < 0) return;
  const int slot = c->slot_;
  colliders_[slot] = colliders_.back();
  colliders_[slot]->slot_ = slot;
  colliders_.pop_back();
  c->slot_ = -1;
  if (c->body_) c->body_->autoInertiaDirty_ = true;
  c->body_ = nullptr;
  const std::uint32_t o = c->order_;
  std::erase_if(contacts_, [o](std::uint64_t k) {
    return static_cast<std::uint32_t>(k >> 32) == o || static_cast<std::uint32_t>(k) == o;
  });
}

void PhysicsWorld::ResolveBodiesUnder(Rigidbody* b) {
  for (Collider* c : b->GetComponentsInChildren<Collider>())
    if (c->slot_ >= 0) c->body_ = FindBody(*c);
}

void PhysicsWorld::Add(Rigidbody* b) {
  if (b->slot_ >= 0) return;
  b->slot_ = static_cast<int>(bodies_.size());
  bodies_.push_back(b);
  b->autoInertiaDirty_ = true;
  ResolveBodiesUnder(b);
}

void PhysicsWorld::Remove(Rigidbody* b) {
  if (b->slot_ < 0) return;
  const int slot = b->slot_;
  bodies_[slot] = bodies_.back();
  bodies_[slot]->slot_ = slot;
  bodies_.pop_back();
  b->slot_ = -1;
  for (Collider* c : colliders_)
    if (c->body_ == b) c->body_ = FindBody(*c);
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
    for (int k = 0; k < 8; ++k) {
      Vector3 corner{k & 1 ? w.Max().x : w.Min().x, k & 2 ? w.Max().y : w.Min().y,
                     k & 4 ? w.Max().z : w.Min().z};
      Vector3 p = bt->InverseTransformPoint(corner);
      lo = any ? Vector3::Min(lo, p) : p;
      hi = any ? Vector3::Max(hi, p) : p;
      any = true;
    }
  }
  Vector3 s = any ? hi - lo : Vector3::one();
  const float m = b.mass_ / 12.0f;
  b.autoInertia_ = {m * (s.y * s.y + s.z * s.z), m * (s.x * s.x + s.z * s.z),
                    m * (s.x * s.x + s.y * s.y)};
  // A flat or empty shape still turns.
  for (int i = 0; i < 3; ++i)
    if (!(Axis(b.autoInertia_, i) > 1e-6f)) Axis(b.autoInertia_, i) = b.mass_ / 6.0f;
  return b.autoInertia_;
}

// ---- the step

void PhysicsWorld::Integrate(Rigidbody& b, float dt) {
  b.lastMove_ = Vector3::zero();
  if (b.kinematic_) {
    b.force_ = b.torque_ = Vector3::zero();
    return;
  }
  engine::Transform* t = b.GetTransform();
  const RigidbodyConstraints cons = b.constraints_;

  Vector3 v = b.velocity_;
  if (b.useGravity_) v += gravity * dt;
  v += b.force_ * (dt / b.mass_);
  if (b.drag_ > 0.0f) v *= std::max(0.0f, 1.0f - b.drag_ * dt);
  if (HasAny(cons, RigidbodyConstraints::FreezePositionX)) v.x = 0.0f;
  if (HasAny(cons, RigidbodyConstraints::FreezePositionY)) v.y = 0.0f;
  if (HasAny(cons, RigidbodyConstraints::FreezePositionZ)) v.z = 0.0f;
  b.velocity_ = v;

  Quaternion q = t->Rotation();
  const Quaternion inv = Quaternion::Inverse(q);
  const Vector3 inertia = b.inertiaSet_ ? b.inertia_ : AutoInertia(b);
  Vector3 w = inv * b.angularVelocity_;
  const Vector3 tau = inv * b.torque_;
  const RigidbodyConstraints lockBit[3] = {RigidbodyConstraints::FreezeRotationX,
                                           RigidbodyConstraints::FreezeRotationY,
                                           RigidbodyConstraints::FreezeRotationZ};
  for (int i = 0; i < 3; ++i) {
    const float inertiaI = i == 0 ? inertia.x : (i == 1 ? inertia.y : inertia.z);
    float& wi = Axis(w, i);
    if (HasAny(cons, lockBit[i]) || !(inertiaI > 0.0f)) {
      wi = 0.0f;
      continue;
    }
    wi += (i == 0 ? tau.x : (i == 1 ? tau.y : tau.z)) / inertiaI * dt;
  }
  if (b.angularDrag_ > 0.0f) w *= std::max(0.0f, 1.0f - b.angularDrag_ * dt);
  b.angularVelocity_ = q * w;
  b.force_ = b.torque_ = Vector3::zero();

  const Vector3 move = v * dt;
  if (move.SqrMagnitude() > 0.0f) t->SetPosition(t->Position() + move);
  const float angle = b.angularVelocity_.Magnitude() * dt;
  if (angle > 0.0f) {
    const float degrees = angle * (180.0f / 3.14159265358979f);
    t->SetRotation(Quaternion::Normalize(Quaternion::AngleAxis(degrees, b.angularVelocity_) * q));
  }
  b.lastMove_ = move;
}

void PhysicsWorld::BuildShapes() {
  shapes_.resize(colliders_.size());
  for (std::size_t i = 0; i < colliders_.size(); ++i) {
    const Collider* c = colliders_[i];
    shapes_[i] = ShapeOf(*c);
    if (c->body_) shapes_[i].sweep = c->body_->lastMove_;
  }
}

void PhysicsWorld::ApplyGround() {
  if (!ground) return;
  const float h = *ground;
  for (Rigidbody* b : bodies_) {
    if (b->kinematic_) continue;
    float bottom = h;
    bool any = false;
    for (std::size_t i = 0; i < colliders_.size(); ++i) {
      if (colliders_[i]->body_ != b || colliders_[i]->IsTrigger()) continue;
      bottom = any ? std::min(bottom, shapes_[i].Bottom()) : shapes_[i].Bottom();
      any = true;
    }
    if (!any || bottom >= h) continue;
    const Vector3 lift{0.0f, h - bottom, 0.0f};
    engine::Transform* t = b->GetTransform();
    t->SetPosition(t->Position() + lift);
    for (std::size_t i = 0; i < colliders_.size(); ++i)
      if (colliders_[i]->body_ == b) shapes_[i].Translate(lift);
    // Resting on the plane: no sinking, some friction, the tumble dies down.
    Vector3 v = b->velocity_;
    if (v.y < 0.0f) v.y = 0.0f;
    v.x *= 0.9f;
    v.z *= 0.9f;
    b->velocity_ = v;
    b->angularVelocity_ *= 0.9f;
  }
}

bool PhysicsWorld::Tested(const Collider& a, const Collider& b) const {
  if (!a.body_ && !b.body_) return false;  // static against static
  return a.body_ != b.body_;                 // a body never meets itself
}

void PhysicsWorld::TestPair(int i, int j, std::vector<Found>& out) {
  const Collider& a = *colliders_[i];
  const Collider& b = *colliders_[j];
  if (!Tested(a, b)) return;
  if (!Touch(shapes_[i], shapes_[j])) return;
  if (a.order_ < b.order_)
    out.push_back({PairKey(a.order_, b.order_), i, j});
  else
    out.push_back({PairKey(a.order_, b.order_), j, i});
}

void PhysicsWorld::FindPairs(std::vector<Found>& out) {
  const int n = static_cast<int>(colliders_.size());
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) TestPair(i, j, out);
}

void PhysicsWorld::Step(float dt) {
  if (!(dt > 0.0f) || stepping_) return;
  stepping_ = true;
  for (Rigidbody* b : bodies_) Integrate(*b, dt);
  BuildShapes();
  ApplyGround();

  found_.clear();
  FindPairs(found_);
  std::sort(found_.begin(), found_.end());

  // New contacts are the found pairs not tracked before.
  events_.clear();
  std::vector<std::uint64_t> next;
  next.reserve(found_.size());
  auto old = contacts_.begin();
  for (const Found& f : found_) {
    next.push_back(f.key);
    while (old != contacts_.end() && *old < f.key) ++old;
    if (old != contacts_.end() && *old == f.key) continue;
    Collider* a = colliders_[f.i];
    Collider* b = colliders_[f.j];
    const bool trigger = a->IsTrigger() || b->IsTrigger();
    if (!trigger) {
      // Two resting solids (kinematic or static) raise nothing.
      const bool aMoves = a->body_ && !a->body_->kinematic_;
      const bool bMoves = b->body_ && !b->body_->kinematic_;
      if (!aMoves && !bMoves) continue;
    }
    events_.push_back({a, b, a->body_ ? a->body_->velocity_ : Vector3::zero(),
                       b->body_ ? b->body_->velocity_ : Vector3::zero(), trigger});
  }
  contacts_.swap(next);
  stepping_ = false;

  Raise(events_);
}

namespace {

template <class F>
void Deliver(Collider& self, Collider& other, F&& call) {
  // Handlers may destroy components: hold them by handle.
  std::vector<std::pair<engine::WeakRef<engine::Component>, IContactListener*>> listeners;
  for (engine::Component* c : self.GetGameObject()->Components())
    if (auto* l = dynamic_cast<IContactListener*>(c)) listeners.emplace_back(c, l);
  for (auto& [handle, l] : listeners) {
    if (!handle.IsAlive() || !self.IsAlive() || !other.IsAlive()) continue;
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
  c.rigidbody = other.AttachedRigidbody();
  c.relativeVelocity = otherV - selfV;
  Deliver(self, other, [&](IContactListener& l) { l.OnCollisionEnter(c); });
}

}  // namespace

void PhysicsWorld::Raise(std::vector<Event>& events) {
  // Handlers may step, enable or destroy: work on our own copy.
  std::vector<Event> batch;
  batch.swap(events);
  for (Event& e : batch) {
    if (Collider* a = e.a.Get(); a && e.b.IsAlive()) Side(*a, *e.b.Get(), e.va, e.vb, e.trigger);
    if (Collider* b = e.b.Get(); b && e.a.IsAlive()) Side(*b, *e.a.Get(), e.vb, e.va, e.trigger);
  }
}

}  // namespace platform::physics::detail
