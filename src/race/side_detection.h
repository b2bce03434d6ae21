#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/physics/collision.h"

namespace platform::realtime {
class NetworkView;
}

namespace race {

class CarController;
class ICar;
class ObstacleHandler;

// One of a car's four side triggers ("FrontSide", "RightSide", "LeftSide",
// "BackSide", told by its object's name). On the client that drives the car
// it turns touches of props and other cars into impulses and speed factors.
class SideDetection final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;

  Ref<platform::realtime::NetworkView> _norvanView;
  Ref<ObstacleHandler> _obstacleHandler;
  Ref<CarController> _carController;
  // A traffic car's controller (it implements ICar and ITrafficCar).
  Ref<platform::engine::Component> _trafficCarController;

  // The car this side belongs to: the race car when set, else the traffic car.
  ICar* Car() const;
  void HandleContact(platform::physics::Collider& c);

 protected:
  void Start() override;
  void OnTriggerEnter(platform::physics::Collider& other) override { HandleContact(other); }

 private:
  platform::engine::Routine ResetAcceleration();
  void CarContact(platform::physics::Collider& c, ICar& car, bool& shake);
};

}  // namespace race
