#pragma once

namespace platform::physics {
class Collider;
}

namespace race {

class CarController;

// The tutorial race's extra behaviour on a car: the scripted triggers, the
// time stops and hints, the bots that fall for good. The car calls it at the
// points where the tutorial steps in; the tutorial installs it.
class ICarTutorial {
 public:
  virtual ~ICarTutorial() = default;
  // Each frame while the tutorial's crash count stands at 2.
  virtual void OnBotsDown(CarController& /*car*/) {}
  // At the end of each frame in the tutorial race: the hold detector.
  virtual void DetectHold(CarController& /*car*/) {}
  // After a player drift in the tutorial race; true when it releases the
  // input itself (otherwise the usual 1 s release runs).
  virtual bool StartInputUnblock(CarController& /*car*/) { return false; }
  // A trigger with one of the scripted tags entered the car's trigger.
  virtual void OnScriptedTrigger(CarController& /*car*/, platform::physics::Collider& /*trigger*/) {}
  // The car was put back on the road in the tutorial race.
  virtual void OnRespawned(CarController& /*car*/) {}
  // The countdown shows; true when it showed its own marker.
  virtual bool OnRaceSceneShowed(CarController& /*car*/) { return false; }
};

}  // namespace race
