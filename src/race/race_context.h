#pragma once

#include <functional>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "race/bot_behaviour.h"

namespace platform::engine {
class Transform;
}

namespace race {

class CarController;
class FinishLine;
class GameView;
class LevelGenerator;
class PlayerPositionInRace;
class TrackBlockDisabler;

// Where one race scene's cars and track objects reach the scene's other
// parts: standings, race presenter and view, camera, traffic, the track.
// Built with the scene's track and filled in by the scene's builder; cars
// and track objects hold it weakly, so it goes with its scene. An unset hook
// or object is skipped.
class RaceContext final : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Transform = platform::engine::Transform;

  // A car has started: the standings' player list and the presenter's players.
  std::function<void(CarController& car)> addPlayer;
  // The local car leads the traffic.
  std::function<void(Transform* car)> setTrafficLeader;
  // One coin to the race score.
  std::function<void()> addCoin;
  // The local car fell (the presenter's fall count).
  std::function<void()> addUserFall;
  // The boost camera pulse.
  std::function<void()> requestCameraBoost;
  // The camera shaker's request flag.
  std::function<void(bool shake)> setCameraShake;
  // Queues a point on the race camera's look targets.
  std::function<void(Transform* target)> enqueueLookTarget;
  // The local car entered a new block: the race camera may move on to its
  // next look target.
  std::function<void()> allowLookTargetSwitch;
  // Track progress 0..1 of a car (the standings).
  std::function<float(const CarController& car)> carProgress;
  // Builds a bot's pacing profile; unset gives the plain profile.
  std::function<std::shared_ptr<BotBehaviour>(BotBehaviourType type)> botBehaviour;

  Ref<LevelGenerator> generator;
  Ref<TrackBlockDisabler> blockDisabler;
  // The finish line on the track (the laid-out finish block's).
  Ref<FinishLine> finishLine;
  Ref<GameView> gameView;
  Ref<PlayerPositionInRace> standings;

  std::shared_ptr<BotBehaviour> BotBehaviourOf(BotBehaviourType type) const {
    return botBehaviour ? botBehaviour(type) : std::make_shared<BotBehaviour>();
  }

  // A new one on its own object of the scene being built.
  static RaceContext* Create();
};

}  // namespace race
