/*
 * Steps a car through the scripted stops of the tutorial. The car reports triggers, drifts and
 * holds through ICarTutorial, and the answers here slow time to zero, show hints or push bots into
 * forced drifts. A TimeStop trigger starts the slowdown, and the player's drift or the end of a
 * long hold brings time back. Two release flags carry state between these calls: a drift at an
 * early turn arms them, and the next looped stop clears them. The time scale is global, so a stop
 * lasts until RestoreTime runs.
 */
#include "race/car_tutorial_hints.h"

#include <memory>

#include "core/app_config.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/physics/collider.h"
#include "platform/ui/event_system.h"
#include "race/car_animator.h"
#include "race/car_controller.h"
#include "race/car_place_view.h"
#include "race/game_view.h"
#include "race/race_context.h"
#include "services/analytic_core.h"

namespace race {

using core::EventController;
using core::EventMessage;
using platform::engine::Log;
using platform::engine::Time;

namespace {

// The fixed step is the time scale divided by this, which keeps 60 steps per real second while
// time slows: at scale 0.5 the step is 1/120 s.
constexpr float kStepsPerSecond = 60.0f;

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

services::AnalyticCore* Analytics() { return services::AnalyticCore::Instance(); }


}  // namespace

CarTutorialHints* CarTutorialHints::Install(CarController& car) {
  // An existing component is reused, so a second install keeps the counters and flags of the
  // first.
  CarTutorialHints* hints = car.GetComponent<CarTutorialHints>();
  if (!hints) hints = car.AddComponent<CarTutorialHints>();
  // The hints live on the car's object and go with it.
  car.tutorial = std::shared_ptr<ICarTutorial>(hints, [](ICarTutorial*) {});
  return hints;
}

CarController* CarTutorialHints::Car() const { return GetComponent<CarController>(); }

// Looked up on first use and kept in gameView, so a view assigned beforehand wins. Null while the
// car has no race context, which is why callers test the result.
GameView* CarTutorialHints::View() {
  if (!gameView)
    if (CarController* car = Car())
      if (RaceContext* scene = car->context.Get()) gameView = scene->gameView;
  return gameView.Get();
}

void CarTutorialHints::OnEnable() {
  subscriptions_ += EventController::Listen<&CarTutorialHints::OnTutorTapOnce>(EventMessage::OnTutorTapOnce, this);
}

// Each enable adds a subscription; without this clear, a car enabled again would answer one tap
// twice.
void CarTutorialHints::OnDisable() { subscriptions_.Clear(); }

void CarTutorialHints::StartTimeStop() {
  // A tween still running would write the time scale as well, so it goes first.
  _timeStopTween.Kill();
  auto set = [](float v) {
    Time::SetTimeScale(v);
    // At scale 0 the fixed step is 0 too, so no fixed step runs.
    Time::SetFixedDeltaTime(Time::TimeScale() / kStepsPerSecond);
  };
  // The tween's own value, held by both lambdas. It starts at 1 on each call, whatever the time
  // scale is at that moment.
  auto shared = std::make_shared<float>(1.0f);
  _timeStopTween = platform::ui::Tweens::To([shared] { return *shared; },
                                            [shared, set](float v) {
                                              *shared = v;
                                              set(v);
                                            },
                                            0.0f, 0.5f)
                       .SetUpdate(true)
                       .SetTarget(this);
}

void CarTutorialHints::RestoreTime() {
  // Killed before the scale is set, or the tween's next update would pull time down again.
  _timeStopTween.Kill();
  Time::SetTimeScale(1.0f);
  Time::SetFixedDeltaTime(Time::TimeScale() / kStepsPerSecond);
}

// The event reaches the hints of each car that listens, so all but the local player's car in the
// tutorial ignore it. Input is unblocked before the drift starts, because the automatic stop does
// not unblock it.
void CarTutorialHints::OnTutorTapOnce() {
  CarController* car = Car();
  if (!car || !car->IsLocalPlayer() || !car->_inTutorial) return;
  autoRelease = false;
  car->IsInputBlocked = false;
  car->StartPlayerDrift();
  if (auto* a = Analytics()) a->CastTutorialTap();
}

bool CarTutorialHints::StartInputUnblock(CarController& car) {
  _disableTS = true;
  _tapTime = 0.0f;
  EventController::Invoke(EventMessage::UserTap);
  bool keepsInputBlocked = false;
  // Example: with 1 to 3 stops passed the drift arms the hold detector and returns true. At 4 it
  // shows the good-luck view, moves the count to 5 so that this branch is not taken again, and
  // returns false for the usual release.
  if (_timeStops > 3) {
    if (_timeStops == 4) {
      _timeStops = 5;
      _allowTapRelease = false;
      if (!goodLuckShown) {
        goodLuckShown = true;
        if (GameView* view = View()) view->ShowGoodLuckView();
      }
    }
  } else {
    // The next turn hint (or a tap on it) releases the input.
    _allowTapRelease = true;
    _allowReleaseTimeStop = true;
    keepsInputBlocked = true;
  }
  RestoreTime();
  (void)car;
  return keepsInputBlocked;
}

void CarTutorialHints::DetectHold(CarController& car) {
  (void)car;
  const bool held = platform::engine::Input::GetMouseButton(0) || platform::engine::Input::TouchCount() > 0;
  if (held) {
    // Unscaled time, because the scale may be 0 while the finger is down. Time over the interface
    // is not counted, but it does not reset the hold either.
    if (!platform::ui::EventSystem::IsPointerOverUiLayer()) _tapTime += Time::UnscaledDeltaTime();
    if (_tapTime > 1.0f && _allowTapRelease) {
      Log::Error("STOP TIME BY HOLD");
      if (GameView* view = View()) view->ShowReleaseView();
      StartTimeStop();
      // Cleared at once, so one long hold stops time once and not on each further frame.
      _allowTapRelease = false;
    }
    return;
  }
  // Reads the length of the hold that just ended, so it has to come before the reset below.
  if (_tapTime > 1.0f && _allowReleaseTimeStop) {
    Log::Error("RELEASE HOLD");
    if (GameView* view = View()) view->HideReleaseView();
    _disableTS = true;
    RestoreTime();
  }
  _tapTime = 0.0f;
}

// Puts the car straight into the drift state without input. Any turn other than Right plays the
// left drift.
void CarTutorialHints::ForcedDrift(CarController& car) {
  car._currentDriftTime = car._driftTime;
  car._isDrifting = true;
  car.SkidMarks();
  if (CarAnimator* anim = car._anim.Get()) {
    if (car.Turn == race::Turn::Right) {
      anim->Play("EnterRightDrift");
      anim->SetBool("IsRightDrifting", true);
    } else {
      anim->Play("EnterLeftDrift");
      anim->SetBool("IsLeftDrifting", true);
    }
  }
}

void CarTutorialHints::OnScriptedTrigger(CarController& car, platform::physics::Collider& trigger) {
  platform::engine::GameObject* go = trigger.GetGameObject();
  const std::string tag = go->Tag();
  const std::string& name = car.GetGameObject()->Name();
  const bool local = car.IsLocalPlayer();
  // Must be tested before "Kill", which is also part of "PreKill": without the return, the bot
  // named here would be forced into a drift as well.
  if (Contains(tag, "PreKill")) {
    if (!local && Contains(tag, name)) {
      go->SetActive(false);
      car._driftBan = true;  // it will not drift and falls at the next turn
    }
    return;
  }
  if (Contains(tag, "TimeStop") && local) {
    // Reported before the count rises, so the first stop is sent as TUT_TURN0. Without a score
    // source the score is 0.
    if (auto* a = Analytics())
      a->CastTutorial("TUT_TURN" + std::to_string(_timeStops), car._fallCount, raceScore ? raceScore() : 0);
    _timeStops += 1;
    EventController::Invoke(EventMessage::TimeStop);
    // With autotap on, the first two stops (tsCount 0 and 1) take the single-tap hint; from the
    // third on the looped hint runs and input opens here.
    if (tsCount <= 1 && core::AppConfig::tutorialAutotap.load()) {
      EventController::Invoke(EventMessage::OnTutorOnce);
      autoRelease = true;
    } else {
      EventController::Invoke(EventMessage::OnTutorLoop);
      _allowTapRelease = false;
      _allowReleaseTimeStop = false;
      car.IsInputBlocked = false;
    }
    StartTimeStop();
    go->SetActive(false);
    tsCount += 1;
  }
  // Only the bot whose object name is in the tag uses up the trigger; other cars leave it active.
  if (Contains(tag, "Kill") && !local && Contains(tag, name)) {
    go->SetActive(false);
    ForcedDrift(car);
  }
  // The boosted flag limits the extra speed to one trigger per car, since these additions would
  // otherwise pile up.
  if (Contains(tag, "TutorAccel") && !local && car.IsBotNamed() && !boosted) {
    car._maxSpeed += 5.0f;
    car._acceleration += 1.0f;
    boosted = true;
  }
  if (Contains(tag, "BotDriftTrigger") && !local && car.IsBotNamed() && !car._isDrifting && !car._driftBan)
    ForcedDrift(car);
}

void CarTutorialHints::OnBotsDown(CarController& car) {
  // The call comes each frame, so this flag makes the work happen once each time it is raised.
  if (!car._tutorialBotDeadTrigger) return;
  if (car.IsLocalPlayer() && car._inTutorial) {
    if (auto* place = car.GetComponent<CarPlaceView>()) place->Enable();
    if (auto* arrow = car._arrowTutorial.Get()) arrow->SetActive(false);
  }
  car._tutorialBotDeadTrigger = false;
}

void CarTutorialHints::OnRespawned(CarController& car) {
  if (car.IsBotNamed()) return;
  Log::Error("CastTutorialRespawn");
  if (auto* a = Analytics()) a->CastTutorialRespawn();
}

}  // namespace race
