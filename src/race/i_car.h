#pragma once

#include <string>

#include "platform/engine/vector3.h"
#include "race/track_data.h"

namespace platform::engine {
class Transform;
}

namespace race {

// A car that the contact rules can push about: race cars and traffic cars.
class ICar {
 public:
  virtual ~ICar() = default;
  virtual void GetBarrierImpact(platform::engine::Vector3 forceVector, float speedMulti) = 0;
  virtual void BarrierCollide(float barrierFrontMultiplier) = 0;
  virtual void ObstacleCollide(float speedMulti) = 0;
  virtual void GetImpact(platform::engine::Vector3 forceVector) = 0;
  virtual void SetDefaultAcceleration() = 0;
  virtual float GetDriftForSideDetection() = 0;
  virtual std::string GetObjectName() = 0;
  virtual platform::engine::Transform* GetTransform() = 0;
};

// What the side triggers need of a traffic car beyond ICar: its lane side
// and its reaction to a bump seen on a client that does not drive it.
class ITrafficCar {
 public:
  virtual ~ITrafficCar() = default;
  virtual TrafficSideType GetSideType() const = 0;
  virtual void OnNotMasterBump() = 0;
};

}  // namespace race
