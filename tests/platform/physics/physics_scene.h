#pragma once

// Small scenes for the physics tests: objects with bodies and colliders, and
// a listener that writes every event it gets into one shared log.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "support/engine_driver.h"

namespace physics_test {

using platform::engine::GameObject;
using platform::engine::Quaternion;
using platform::engine::Transform;
using platform::engine::Vector3;
using namespace platform::physics;

// "Self<Other" for a trigger enter, "Self*Other" for a collision enter.
class EventLog : public platform::engine::Component, public IContactListener {
 public:
  explicit EventLog(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  void OnTriggerEnter(Collider& other) override {
    log_->push_back(Name() + "<" + other.Name());
  }
  void OnCollisionEnter(const Collision& c) override {
    log_->push_back(Name() + "*" + c.gameObject->Name());
    lastCollision = c;
  }
  Collision lastCollision;

 private:
  std::shared_ptr<std::vector<std::string>> log_;
};

class PhysicsScene {
 public:
  test_support::EngineDriver driver;
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

  // The events logged since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(*log);
    return out;
  }

  GameObject* Object(const std::string& name, const Vector3& position, Transform* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent);
    if (parent)
      go->GetTransform()->SetLocalPosition(position);
    else
      go->GetTransform()->SetPosition(position);
    go->AddComponent<EventLog>(log);
    return go;
  }
  BoxCollider* Box(GameObject* go, const Vector3& size, bool trigger = false) {
    auto* c = go->AddComponent<BoxCollider>();
    c->SetSize(size);
    c->SetIsTrigger(trigger);
    return c;
  }
  SphereCollider* Sphere(GameObject* go, float radius, bool trigger = false) {
    auto* c = go->AddComponent<SphereCollider>();
    c->SetRadius(radius);
    c->SetIsTrigger(trigger);
    return c;
  }
  Rigidbody* Body(GameObject* go, bool gravity = false) {
    auto* b = go->AddComponent<Rigidbody>();
    b->SetUseGravity(gravity);
    return b;
  }
  void Steps(int n) { driver.Frames(n); }
};

}  // namespace physics_test
