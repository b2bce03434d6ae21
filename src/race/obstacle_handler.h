#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/vector3.h"
#include "platform/physics/collision.h"

namespace platform::realtime {
class NetworkView;
}

namespace platform::render {
class MeshRenderer;
}

namespace race {

class CarController;

// Realtime event code of a taken coin.
inline constexpr int kCoinTakenEvent = 5;

// The car's pickups (coins, obstacles), its collisions with loose props and
// the respawn that the fall-off area asks every client for.
class ObstacleHandler final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;

  Ref<CarController> _carController;
  Ref<platform::realtime::NetworkView> _norvanView;

  void HandlePickup(platform::physics::Collider& c);
  void HandleCollision(const platform::physics::Collision& collision);
  // Knocks a prop away; it goes 1 s later.
  void MoveObject(platform::engine::Transform* obj);
  // Remote call "Respawn": the car is put back 0.35 s later.
  void Respawn();
  void ReboundPosition(platform::engine::Vector3 pos);

 protected:
  void Awake() override;
  void Start() override;
  void OnTriggerEnter(platform::physics::Collider& other) override { HandlePickup(other); }
  void OnCollisionEnter(const platform::physics::Collision& collision) override { HandleCollision(collision); }

 private:
  platform::engine::Routine RespawnAfterFall();
  platform::realtime::NetworkView* View();
};

// Blinks the car's meshes after an obstacle hit (remote call "BlinkingEffect").
class Blinking final : public platform::engine::Component {
 public:
  std::vector<platform::engine::WeakRef<platform::render::MeshRenderer>> _meshRenderers;

  void BlinkingEffect();

 protected:
  void Start() override;
};

}  // namespace race
