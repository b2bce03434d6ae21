#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "platform/engine/object.h"
#include "race/bot_behaviour.h"

namespace race {

class CarController;
class RaceContext;

// The pacing profiles of bots by behaviour type and the player's difficulty.
class BotPacing {
 public:
  struct State {
    // The player's difficulty for this race (1 to 10), copied from the stored
    // setting when the race scene is set up.
    float difficultyLevel = 1.0f;
    // Races played and won, for the profile's log and the beginner rules;
    // unset: the player's attributes.
    std::function<int()> raceCount;
    std::function<int()> raceVictory;
  };
  // This engine's: each client paces the bots it drives by its own player.
  static State& Current();

  static std::shared_ptr<BotBehaviour> GetBehaviourByType(BotBehaviourType type);
  // Makes the race's cars build their bots' profiles here.
  static void Install(RaceContext& context);
  static int RaceVictory();
  static int RaceCount();
};

// Drives a bot: the rubber band towards the single real player and the
// decision when to throw the car into a drift before its turn point.
class BotDriver final : public IBotDriver {
 public:
  // What the rubber band saw last (debug label).
  bool isBotBehind = false;
  float distToPlayer = 0.0f;
  float distanceOffset = 0.0f;

  void Pace(CarController& car) override { ChangeMaxSpeedByDistanceToPlayer(car); }
  bool Drive(CarController& car) override;

  void ChangeMaxSpeedByDistanceToPlayer(CarController& car);
  static float GetBotTurnTriggerDistance(const CarController& car);
  static float GetDistanceToTurn(const CarController& car);
  // Metres a bot's drift started now carries it along its approach before
  // it heads along the next axis: the turn at the car's present speed, turn
  // rate, drift time and speed changes, and its sideways shift.
  static float TurnTravel(const CarController& car);
  // The trigger distance moved, where it must be, into the band that lands
  // the car within `kLandingBand` of the exit leg's centre line. Inside the
  // band the distance stands; the rubber band's top speeds and turn lengths
  // lie outside what the trigger formula was fitted to.
  static float FitTriggerToTurn(const CarController& car, float trigger);
  static constexpr float kLandingBand = 4.5f;
  // The rubber band's new top speed for the error e (positive: speed up).
  static float MaxSpeedFor(float defaultMaxSpeed, float e, int raceVictory);

  // Gives a bot-named car its driver (once).
  static std::shared_ptr<BotDriver> Attach(CarController& car);

 private:
  void ScheduleSideWindow(CarController& car);
  // Real times at which the side-detection window opens.
  std::shared_ptr<std::deque<double>> windows_ = std::make_shared<std::deque<double>>();
  bool windowRoutine_ = false;
  platform::engine::WeakRef<platform::engine::Transform> checkedTurn_;
  bool turnOnFinish_ = false;
};

}  // namespace race
