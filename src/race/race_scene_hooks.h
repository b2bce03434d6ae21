#pragma once

#include <functional>

#include "platform/engine/engine_local.h"

namespace platform::engine {
class Transform;
}

namespace race {

class CarController;

// Where the cars and their contact and track triggers reach the race scene's
// other parts: standings, race presenter, camera, traffic. The race scene
// sets the ones it has; an unset hook is skipped.
struct RaceSceneHooks {
  // A car has started: the standings' player list and the presenter's players.
  std::function<void(CarController& car)> addPlayer;
  // The local car leads the traffic.
  std::function<void(platform::engine::Transform* car)> setTrafficLeader;
  // One coin to the race score.
  std::function<void()> addCoin;
  // The local car fell (the presenter's fall count).
  std::function<void()> addUserFall;
  // The boost camera pulse.
  std::function<void()> requestCameraBoost;
  // The camera shaker's request flag.
  std::function<void(bool shake)> setCameraShake;
  // Queues a point on the race camera's look targets.
  std::function<void(platform::engine::Transform* target)> enqueueLookTarget;
  // Track progress 0..1 of a car (the standings).
  std::function<float(const CarController& car)> carProgress;

  // The current engine's: each client's race scene sets its own.
  static RaceSceneHooks& Current() {
    static platform::engine::EngineLocal<RaceSceneHooks> hooks;
    return *hooks;
  }
  static void Reset() { Current() = RaceSceneHooks{}; }
};

}  // namespace race
