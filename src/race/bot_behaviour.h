#pragma once

#include <memory>

namespace race {

class CarController;

enum class BotBehaviourType { LEADER = 0, FAILED_LEADER = 1, DEFAULT = 2, BEHIND = 3, MUCH_BEHIND = 4 };

// A bot's pacing profile. The car holds one from set-up (built by its race
// scene's context); the bot driver fills and reads it.
struct BotBehaviour {
  float distanceToPlayer = 0.0f;
  float distanceDelta = 0.0f;
  float distancePhase = 0.0f;
  float distanceFreq = 1.0f;
  bool loseBeforeFinish = false;
  bool leader = false;
  int fallTurn = 1;
};

// The bot driver runs inside the car's frame update: pacing first, the drift
// decision later. `Drive` returns false to end the frame's update early.
class IBotDriver {
 public:
  virtual ~IBotDriver() = default;
  virtual void Pace(CarController& car) = 0;
  virtual bool Drive(CarController& car) = 0;
};

}  // namespace race
