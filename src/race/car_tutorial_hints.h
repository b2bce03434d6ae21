#pragma once

#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/tween.h"
#include "race/car_tutorial.h"

namespace race {

class CarController;
class GameView;

// A car's part in the tutorial race: the scripted triggers, the time stop at
// each turn hint and its release by a tap, the hold detector, the scripted
// bots. Lives on the car's object; installed on every car of the tutorial.
class CarTutorialHints final : public platform::engine::Component, public ICarTutorial {
 public:
  // Turn hints passed, time-stop triggers passed.
  int _timeStops = 0;
  int tsCount = 0;
  // Seconds the current touch has been held (real time).
  float _tapTime = 0.0f;
  bool _allowTapRelease = false;
  bool _allowReleaseTimeStop = false;
  bool boosted = false;
  bool _disableTS = false;
  bool autoRelease = false;
  bool goodLuckShown = false;
  platform::ui::Tween _timeStopTween;
  // The race score for the turn analytics (the presenter's).
  std::function<int()> raceScore;
  // The race view that shows the hold and good-luck hints; the car's race
  // context's when unset.
  platform::engine::WeakRef<GameView> gameView;

  // Adds the hints to the car's object and hands them to the car.
  static CarTutorialHints* Install(CarController& car);

  // ICarTutorial
  void OnBotsDown(CarController& car) override;
  void DetectHold(CarController& car) override;
  bool StartInputUnblock(CarController& car) override;
  void OnScriptedTrigger(CarController& car, platform::physics::Collider& trigger) override;
  void OnRespawned(CarController& car) override;

  // The tap on the hint's own area.
  void OnTutorTapOnce();
  // Time runs down to a stop over 0.5 s of real time.
  void StartTimeStop();
  // Time runs again at once.
  void RestoreTime();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  CarController* Car() const;
  GameView* View();
  static void ForcedDrift(CarController& car);
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
