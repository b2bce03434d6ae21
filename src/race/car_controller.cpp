/*
 * Runs one car through a race, from its setup to the finish. The frame update turns taps or the
 * bot driver's decisions into drifts, and the physics step turns speed, drift slide and impact
 * pushes into the body's velocity. Both act fully only on the client that owns the car; effects
 * reach the other clients as remote calls. Turn ties the parts together: it names the next turn,
 * picks the drift animation and flips when a drift ends or a respawn sets a new heading. InitCar
 * has to run before Start, which takes the animator's turn rate and the default top speed from its
 * results.
 */
#include "race/car_controller.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/app_config.h"
#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/network_view.h"
#include "platform/ui/animator.h"
#include "platform/ui/event_system.h"
#include "race/block_controller.h"
#include "race/car_animator.h"
#include "race/car_place_view.h"
#include "race/finish_line.h"
#include "race/level_generator.h"
#include "race/car_paint.h"
#include "race/race_context.h"
#include "race/road.h"
#include "race/track_block_disabler.h"
#include "server_api/user_attributes.h"
#include "services/analytic_core.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::Log;
using platform::engine::Time;
using platform::engine::Vector3;
using platform::engine::WaitForSeconds;
using platform::engine::WaitForSecondsRealtime;
using platform::physics::RigidbodyConstraints;
using platform::ui::Tweens;

namespace {

constexpr float kBoostCap = 45.0f;
// Times the animator's 18 degrees per second this makes 150 degrees per second for a _turnLength
// of 1, so a 90 degree turn takes 0.6 s.
constexpr float kTurnSpeedScale = 8.333f;
// Seconds since the last touch after which a hit counts as a new contact. The timers restart on
// repeated touches too, so steady scraping stays one contact.
constexpr float kContactWindow = 0.3f;

std::string ToText(float v) { return std::to_string(v); }

}  // namespace

// ---- creation

void CarController::Awake() {
  _tutorialBotDeadTrigger = true;
  if (!_rigidbody) _rigidbody = GetComponent<platform::physics::Rigidbody>();
  if (!_anim) _anim = GetComponent<CarAnimator>();
}

// Scales _maxSpeed and _carAcceleration in place, so it must run once per car: a second call would
// multiply the already scaled values.
void CarController::InitCar(float maxSpeedMulti, float accelerationMulti, float decelerationMulti, bool oneRealPlayer,
                            BotBehaviourType botBehaviourType, bool isBot) {
  _deceleration = 15.0f;
  const int type = static_cast<int>(botBehaviourType);
  // Checked first because the type indexes kNames below.
  if (type < 0 || type > 4) throw std::out_of_range("botBehaviourType");
  float speedMulti = maxSpeedMulti;
  float accelMulti = accelerationMulti;
  float handling = decelerationMulti;
  if (isBot) {
    float lo = 0.95f, hi = 1.05f, hlo = 0.95f, hhi = 1.05f;
    switch (botBehaviourType) {
      case BotBehaviourType::LEADER:
      case BotBehaviourType::FAILED_LEADER: lo = 1.0f, hi = 1.1f, hlo = 1.05f, hhi = 1.15f; break;
      case BotBehaviourType::DEFAULT: break;
      case BotBehaviourType::BEHIND: lo = 0.9f, hi = 1.0f, hlo = 0.9f, hhi = 1.0f; break;
      case BotBehaviourType::MUCH_BEHIND: lo = 0.85f, hi = 0.95f, hlo = 0.85f, hhi = 0.95f; break;
    }
    // One draw scales both speed and acceleration, so a fast bot also picks up speed faster;
    // handling gets a draw of its own.
    const float a = platform::engine::Random::Range(lo, hi);
    const float h = platform::engine::Random::Range(hlo, hhi);
    speedMulti *= a;
    accelMulti *= a;
    handling = h * decelerationMulti;
    static const char* const kNames[] = {"LEADER", "FAILED_LEADER", "DEFAULT", "BEHIND", "MUCH_BEHIND"};
    Log::Info(std::string("\tbot type = ") + kNames[type]);
  } else {
    handling = std::max(decelerationMulti, 0.8f);
  }
  Log::Info("\tphysicsSpeed = " + ToText(speedMulti));
  Log::Info("\tphysicsAccel = " + ToText(accelMulti));
  Log::Info("\tphysicsHandling = " + ToText(handling));
  // With CarDebug on, the values already in the fields stand, though a bot's turn length is still
  // set below.
  if (!core::DebugMode::CarDebug) {
    _maxSpeed *= speedMulti;
    _carAcceleration *= accelMulti;
    _turnLength = handling;
  }
  // Leader and default bots replace the drawn handling with a turn length that grows with top
  // speed, so faster bots turn quicker. At a _maxSpeed of 34 a DEFAULT bot gets 34 / 34 = 1.0 and
  // a LEADER 34 / 31.5 = 1.08; at 25 a LEADER's 0.79 is raised to the 0.8 floor.
  if (isBot) {
    switch (botBehaviourType) {
      case BotBehaviourType::LEADER:
      case BotBehaviourType::FAILED_LEADER: _turnLength = std::max(_maxSpeed / 31.5f, 0.8f); break;
      case BotBehaviourType::DEFAULT: _turnLength = std::max(_maxSpeed / 34.0f, 0.8f); break;
      default: _turnLength = std::max(handling, 0.8f); break;
    }
  }
  _defaultMaxSpeed = _maxSpeed;
  _defaultTurnLength = _turnLength;
  Log::Info("\t_maxSpeed = " + ToText(_maxSpeed));
  Log::Info("\t_carAcceleration = " + ToText(_carAcceleration));
  Log::Info("\t_turnLength = " + ToText(_turnLength) + "   optimal turnLength = " + ToText(_maxSpeed / 31.5f));
  Log::Info(" ");
  _oneRealPlayer = oneRealPlayer;
  _acceleration = _carAcceleration;
  _botBehaviourType = botBehaviourType;
  RaceContext* scene = context.Get();
  _botBehaviour = scene ? scene->BotBehaviourOf(botBehaviourType) : std::make_shared<BotBehaviour>();
}

void CarController::OnEnable() {
  // Being enabled twice in a row must not subscribe twice, or each event would run its handler
  // twice. OnDisable empties the list, so a later enable subscribes again.
  if (!subscriptions_.Empty()) return;
  using core::EventController;
  using core::EventMessage;
  subscriptions_ += EventController::Listen<&CarController::OnGameStateChange>(EventMessage::GameStateChange, this);
  subscriptions_ += EventController::Listen<&CarController::OnInstaFinish>(EventMessage::InstaFninsh, this);
  subscriptions_ += EventController::Listen<&CarController::OnRaceSceneShowed>(EventMessage::RaceSceneShowed, this);
  subscriptions_ += EventController::Listen<&CarController::OnLocalClientBecomeMaster>(
      EventMessage::OnLocalClientBecomeMaster, this);
  subscriptions_ += EventController::Listen<&CarController::OnPlayerIsFinished>(EventMessage::PlayerIsFinished, this);
  subscriptions_ += EventController::Listen<&CarController::OnRoomDead>(EventMessage::RoomDead, this);
}

void CarController::OnDisable() { subscriptions_.Clear(); }

void CarController::Start() {
  if (!_norvanView) _norvanView = GetComponent<platform::realtime::NetworkView>();
  RaceContext* scene = context.Get();
  if (scene && !_levelGenerator) _levelGenerator = scene->generator;
  if (scene && !_trackBlockDisabler) _trackBlockDisabler = scene->blockDisabler;
  // These names must match the strings given to SendCall, which uses them for the remote call and
  // for its local dispatch.
  if (auto* view = _norvanView.Get()) {
    view->RegisterRpc("SkidMarks", this, &CarController::SkidMarks);
    view->RegisterRpc("Flare", this, &CarController::Flare);
    view->RegisterRpc("FlareEnd", this, &CarController::FlareEnd);
    view->RegisterRpc("Boost", this, &CarController::Boost);
  }
  // A copy this client does not own takes a random column of the paint strip
  // (its owner's paint is not sent).
  if (!IsOwner()) {
    // The column becomes a horizontal offset into the strip: column 8 gives 8 / 32 = 0.25.
    const int column = platform::engine::Random::Range(0, 32);
    if (GetTransform()->ChildCount() > 0)
      PaintCarBody(GetTransform()->GetChild(0)->GetGameObject(), {static_cast<float>(column) / 32.0f, 0.0f});
  }
  if (core::PlayerPrefsHelper::GetInt("tutor", 0) == 1) {
    _inTutorial = true;
    const bool opponents = core::AppConfig::tutorialOpponents.load();
    if (IsLocalPlayer()) {
      if (auto* arrow = (opponents ? _arrowTutorial : _arrow).Get()) arrow->SetActive(true);
      // With opponents the place shows once both are down; without, never.
      if (auto* place = GetComponent<CarPlaceView>()) place->Disable();
    }
    if (IsBotNamed()) {
      _driftPower = 0.0f;
      if (!opponents) GetGameObject()->SetActive(false);
    } else if (IsLocalPlayer()) {
      _maxSpeed = 27.0f;
    }
  }
  if (scene && scene->addPlayer) scene->addPlayer(*this);
  if (IsLocalPlayer()) {
    if (auto* disabler = _trackBlockDisabler.Get()) {
      if (!disabler->Players) disabler->Players.emplace();
      disabler->Players->emplace_back(GetTransform());
    }
    if (scene && scene->setTrafficLeader) scene->setTrafficLeader(GetTransform());
    if (auto* glow = _carGlow.Get()) glow->SetActive(core::AppConfig::carGlow.load());
  }
  if (auto* gen = _levelGenerator.Get()) _blockToRespawn = gen->StartingBlock();
  if (!_rigidbody) _rigidbody = GetComponent<platform::physics::Rigidbody>();
  if (!_anim) _anim = GetComponent<CarAnimator>();
  if (auto* anim = _anim.Get()) {
    // The rate is set from _turnLength as it stands now; changing _turnLength later does not reach
    // the animator by itself.
    anim->SetFloat("TurnSpeedMulti", _turnLength * kTurnSpeedScale);
    // A copy owned elsewhere must not turn itself here. Respawn and OnLocalClientBecomeMaster can
    // switch the animator back on.
    if (!IsOwner()) anim->SetEnabled(false);
  }
  _acceleration = _carAcceleration;
  SetupNextBotTurnTarget();
  // The car starts with input blocked; passing an AllowDriftTrigger outside the tutorial or an
  // unblock routine running out frees it.
  IsInputBlocked = true;
  // Taken again after InitCar because the tutorial may have set the player's top speed to 27
  // above.
  _defaultMaxSpeed = _maxSpeed;
  // Likewise read after the tutorial branch, so a tutorial bot stores 0 as its starting drift
  // power.
  _driftStartPower = _driftPower;
  for (CarController* car : FindObjectsOfType<CarController>())
    if (car->IsLocalPlayer()) {
      _playerCar = car;
      _playerCarTransform = car->GetTransform();
    }
}

// ---- identity

bool CarController::IsOwner() const {
  // Without a cached view the car is owned only if it has no NetworkView at all. A networked car
  // therefore counts as not owned until Start has cached its view.
  if (!_norvanView) return GetComponent<platform::realtime::NetworkView>() == nullptr;
  return _norvanView->IsMine();
}

bool CarController::IsLocalPlayer() const { return CompareTag("LocalPlayer"); }

bool CarController::IsBotNamed() const {
  // Read every frame: the name is searched once per renaming.
  const GameObject* go = GetGameObject();
  // The stored value is the rename count plus one, so a name that was never changed is stored as
  // 1, not 0.
  if (botNameChecked_ != go->NameChanges() + 1) {
    botNamed_ = go->Name().find("Bot") != std::string::npos;
    botNameChecked_ = go->NameChanges() + 1;
  }
  return botNamed_;
}

void CarController::GetDataForNet(bool& isDrifting, bool& isPostDrifting, float& speed, race::Turn& turn) const {
  isDrifting = _isDrifting;
  isPostDrifting = _isPostDrifting;
  speed = _speed;
  turn = Turn;
}

// Besides driving the copy's effects, this state matters when the client takes over:
// OnLocalClientBecomeMaster picks the heading from Turn and leaves a running drift alone.
void CarController::SetDataFromNet(bool isDrifting, bool isPostDrifting, float speed, race::Turn turn) {
  _isDrifting = isDrifting;
  _isPostDrifting = isPostDrifting;
  _speed = std::max(speed, 0.0f);
  Turn = turn;
}

void CarController::SetupNextBotTurnTarget() {
  LevelGenerator* gen = _levelGenerator.Get();
  if (!gen) return;
  // Past the last calculated point the previous turn target is kept.
  if (_position < 0 || _position >= static_cast<int>(gen->CalculatingPoints.size())) return;
  _botTurnTarget = gen->CalculatingPoints[static_cast<std::size_t>(_position)];
}

// ---- frame update

bool CarController::TapPresent() const {
  return platform::engine::Input::GetMouseButtonDown(0) || platform::engine::Input::TouchCount() > 0;
}

bool CarController::TapOverUi() const { return platform::ui::EventSystem::IsPointerOverUiLayer(); }

void CarController::UpdateFrame() {
  const float dt = Time::DeltaTime();
  const bool owner = IsOwner();
  // The rubber band needs exactly one real player to measure against, so it stays off in other
  // races, in the tutorial, and after the car's finish.
  if (botDriver && IsBotNamed() && _isGameStarted && owner && !_carHasFinished && !_inTutorial && _oneRealPlayer)
    botDriver->Pace(*this);
  // Counts down the window that SideWindowRoutine opens; below zero it simply keeps falling until
  // the next drift.
  DriftForSideDetection -= dt;
  _impactTimer += dt;
  _impactFrontTimer += dt;
  _impactSideTimer += dt;
  // Runs on every frame while the count is 2, so OnBotsDown has to cope with repeated calls.
  if (_tutorialBotDeadCount() == 2 && tutorial) tutorial->OnBotsDown(*this);
  _boostCd -= dt;
  const bool local = IsLocalPlayer();
  bool tap = false;
  if (local) {
    tap = TapPresent();
    if (!tap) {
      if (_inTutorial && _globalTouched)
        if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastTutorialRelease();
      // _globalTouched follows the finger even while driving input is blocked, so the tutorial's
      // tap and release are each reported once per touch.
      _globalTouched = false;
    } else if (!_globalTouched && !TapOverUi()) {
      if (_inTutorial)
        if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastTutorialTap();
      _globalTouched = true;
    }
  }
  if (owner && !IsInputBlocked && _isGameStarted && !IsGameFinished) {
    if (local) {
      if (!tap) {
        // _touched is cleared only on a frame with free input and no tap. A finger held through
        // the blocked second after a drift therefore does not start another one.
        _touched = false;
      } else if (!_touched && !TapOverUi()) {
        _touched = true;
        StartPlayerDrift();
        if (_inTutorial) core::EventController::Invoke(core::EventMessage::OnTutorRelease);
      }
    } else if ((IsBotNamed() || CompareTag("Bot")) && botDriver) {  // a racer who left drives on as a bot
      // A false result from the driver ends this frame's update here, skipping the flare and
      // tutorial steps below.
      if (!botDriver->Drive(*this)) return;
    }
  }
  if (_isDrifting) {
    // Must be asked before the Stop below, since the end burst belongs only to a flare that was
    // still playing.
    if (IsPlaying(_flareFx)) Play(_flareEndFx);
    Stop(_flareFx);
  }
  if (_inTutorial && tutorial) tutorial->DetectHold(*this);
}

// ---- drifts

void CarController::StartDriftWeightCurve() {
  // Both tweens write _driftK, so either one left over from an earlier drift would fight the new
  // curve. The weight rises from its present value to 1, then falls to 0: with a length of 1 s and
  // a first part of 0.25, it rises for 0.25 s and falls for 0.75 s.
  _driftTweener.Kill();
  _driftTweener2.Kill();
  const float rise = _driftTimeLength * _driftFirtsPart;
  const float fall = _driftTimeLength * (1.0f - _driftFirtsPart);
  _driftTweener = Tweens::To([this] { return _driftK; }, [this](float v) { _driftK = v; }, 1.0f, rise)
                      .SetTarget(this)
                      .OnComplete([this, fall] {
                        _driftTweener2 =
                            Tweens::To([this] { return _driftK; }, [this](float v) { _driftK = v; }, 0.0f, fall)
                                .SetTarget(this);
                      });
}

void CarController::PlayDriftState() {
  CarAnimator* anim = _anim.Get();
  if (!anim) return;
  if (Turn == race::Turn::Right) {
    anim->Play("EnterRightDrift");
    anim->SetBool("IsRightDrifting", true);
  } else {
    anim->Play("EnterLeftDrift");
    anim->SetBool("IsLeftDrifting", true);
  }
}

void CarController::StartPlayerDrift() {
  if (IsInputBlocked) return;
  Handheld::Vibrate(20);
  _currentDriftTime = _driftTime;
  StartDriftWeightCurve();
  StartCoroutine(SideWindowRoutine());
  // Freezes the velocity from before the turn. UpdatePhysics adds it weighted by _driftK, so the
  // car slides on along its old heading while its nose already turns.
  _driftVector = (_rigidbody ? _rigidbody->Velocity() : Vector3::zero()) * _driftPower;
  IsInputBlocked = true;
  // The tutorial may take over the unblocking by returning true; otherwise the usual one second
  // routine runs.
  if (!_inTutorial || !tutorial || !tutorial->StartInputUnblock(*this)) StartInputUnblock();
  _isDrifting = true;
  if (_inTutorial) SkidMarks();
  else SendCall("SkidMarks");
  PlayDriftState();
}

// Shares the timing, curve and animation of StartPlayerDrift but stores no slide vector and opens
// no side window.
void CarController::StartBotDrift(float triggerDistance) {
  if (_inTutorial) return;
  _currentDriftTime = _driftTime;
  if (triggerDistance == 0.0f && _botBehaviour) _botBehaviour->loseBeforeFinish = false;
  IsInputBlocked = true;
  StartDriftWeightCurve();
  StartInputUnblock();
  _isDrifting = true;
  SendCall("SkidMarks");
  PlayDriftState();
}

void CarController::StartInputUnblock() { StartCoroutine(InputUnblockRoutine()); }

platform::engine::Routine CarController::SideWindowRoutine() {
  // Waits in real time, while UpdateFrame counts the window down in frame time. At normal time
  // scale it is open from 0.2 s to 1.0 s after the tap.
  co_await WaitForSecondsRealtime{0.2f};
  DriftForSideDetection = 0.8f;
}

platform::engine::Routine CarController::InputUnblockRoutine() {
  co_await WaitForSeconds{1.0f};
  // A car that fell off meanwhile stays blocked; Respawn starts a new routine for it.
  if (!IsCarFallingDown) IsInputBlocked = false;
}

// ---- physics step

void CarController::UpdatePhysics() {
  // Marks how far the step got, so that the report in the catch block can tell where an exception
  // came from.
  int stage = 0;
  try {
    const float dt = Time::FixedDeltaTime();
    if (auto* anim = _anim.Get()) anim->Step(dt);
    _currentDriftTime -= dt;
    // Smooths a hit into a push that swells and fades: the filtered vector closes a third of the
    // gap each step while the raw one loses a quarter. A raw 12 gives about 4.0, 5.7, 6.0, then
    // 5.7. The factors apply per step, not per second, so another fixed step length changes how
    // long a push lasts.
    _barrierImpactForceVectorSumFiltered += (_barrierImpactVector - _barrierImpactForceVectorSumFiltered) * 0.333f;
    _barrierImpactVector *= 0.75f;
    stage = 1;
    _impactForceVectorSumFiltered += (_impactForceVectorSum - _impactForceVectorSumFiltered) * 0.333f;
    _impactForceVectorSum *= 0.75f;
    stage = 2;
    // The impact vectors above fade on every client, but only the owner moves the body.
    if (!IsOwner() || !_isGameStarted) return;
    stage = 3;
    platform::physics::Rigidbody* body = _rigidbody.Get();
    // Caught below, so a missing body is reported and the step abandoned without the exception
    // leaving this method.
    if (!body) throw std::logic_error("the car has no physics body");
    float s = std::max(_speed, 0.0f);
    // Drifting, or being at or above the top speed, always costs speed. Setting _maxSpeed to 0 is
    // thus how a finished car coasts to a stop: from 30 at 15 per second it takes 2 s.
    if (s < _maxSpeed && !_isDrifting) s += _acceleration * dt;
    else s -= _deceleration * dt;
    _speed = std::max(s, 0.0f);
    Transform* t = GetTransform();
    if (_isDrifting) {
      const bool right = Turn == race::Turn::Right;
      stage = right ? 6 : 5;
      // Shifts the car one unit per second towards the inside of the turn, on top of its velocity.
      body->SetPosition(body->Position() + t->Right() * (right ? dt : -dt));
    }
    if (IsCarFallingDown) {
      stage = 8;
      // The fall follows the body's heading, which includes the drift lean, and falls back to the
      // root when there is no child.
      Transform* carBody = t->ChildCount() > 0 ? t->GetChild(0) : t;
      body->SetPosition(body->Position() + carBody->Forward() * (10.0f * dt));
      stage = 9;
      body->SetPosition(body->Position() + DirectionToFall * (5.0f * dt));
      body->SetPosition(body->Position() + Vector3(0.0f, -5.0f * dt, 0.0f));
    } else {
      stage = 11;
      Vector3 p = body->Position();
      // The height is reset on each step, so bumps cannot lift or sink a car that is on the road.
      p.y = kRoadHeight;
      body->SetPosition(p);
      stage = 12;
      // The velocity is rebuilt from scratch on each step, which overwrites whatever the body was
      // given elsewhere. A push must go through the impact vectors to have a lasting effect.
      body->SetVelocity(_driftVector * _driftK + t->Forward() * std::max(_speed, 0.0f) +
                        _impactForceVectorSumFiltered + _barrierImpactForceVectorSumFiltered);
    }
    if (_currentDriftTime <= 0.0f && _isDrifting) {
      // Read before Turn flips below, because the bool to clear is that of the drift just ended.
      const bool right = Turn == race::Turn::Right;
      stage = right ? 15 : 14;
      if (auto* anim = _anim.Get()) anim->SetBool(right ? "IsRightDrifting" : "IsLeftDrifting", false);
      _isDrifting = false;
      // Left and right turns alternate, so the end of one drift fixes the side of the next.
      Turn = Opposite(Turn);
      _isPostDrifting = true;
      stage = 17;
      SetupNextBotTurnTarget();
    }
    if (_isPostDrifting) {
      stage = 19;
      if (_inTutorial) SendCall("Flare");
      else Flare();
      _isPostDrifting = false;
    }
  } catch (const std::exception& e) {
    if (auto* analytics = services::AnalyticCore::Instance())
      analytics->CastHandledException("Sync/UpdatePhysics", stage,
                                      std::string(e.what()) + " " + Log::StackTrace());
  }
}

// ---- impacts

void CarController::GetImpact(Vector3 forceVector) {
  // A new contact pushes with full force and costs 15% of the speed; repeats within the window
  // push with 0.5, 0.25 and so on, and cost 2.5% each. At speed 20 the first hit leaves 17, the
  // second 16.575.
  if (_impactTimer > kContactWindow) {
    _impactMultiplayer = 1.0f;
    _speed *= 0.85f;
    _impactForceVectorSum += forceVector;
    Play(_sparkFx);
  } else {
    _impactMultiplayer *= 0.5f;
    _speed *= 0.975f;
    _impactForceVectorSum += forceVector * _impactMultiplayer;
  }
  _impactTimer = 0.0f;
}

void CarController::GetBarrierImpact(Vector3 forceVector, float speedMulti) {
  // Repeats within the window do nothing but restart it, so a car grinding along a barrier is
  // thrown off once.
  if (_impactSideTimer > kContactWindow) {
    // The push grows with speed, from 5 at rest through 25 at speed 10 to the cap of 65 at speed
    // 30. It is worked out before the speed is cut below.
    _impactMultiplayer = std::min(2.0f * std::max(_speed, 0.0f) + 5.0f, 65.0f);
    // Takes out the present velocity first, so the push is not swallowed by the car's motion into
    // the barrier.
    _barrierImpactVector -= _rigidbody ? _rigidbody->Velocity() : Vector3::zero();
    _barrierImpactVector += forceVector * _impactMultiplayer;
    Play(_sparkFx);
    _speed = std::max(std::max(_speed, 0.0f) * speedMulti, 0.0f);
  }
  _impactSideTimer = 0.0f;
}

void CarController::BarrierCollide(float m) {
  _speed = 0.0f;
  // With no acceleration the car stays at zero speed until SetDefaultAcceleration or Respawn
  // restores it.
  _acceleration = 0.0f;
  // A live tween would write _driftK again and bring the slide back.
  _driftTweener.Kill();
  _driftTweener2.Kill();
  _driftK = 0.0f;
  const Transform* t = GetTransform();
  // Throws the car back and equally far towards the side of its next turn.
  FrontImpact(-t->Forward() * m + t->Right() * (Turn == race::Turn::Right ? m : -m));
}

void CarController::FrontImpact(Vector3 forceVector) {
  if (_impactFrontTimer > kContactWindow) {
    _barrierImpactVector += forceVector;
    Play(_sparkFx);
  }
  _impactFrontTimer = 0.0f;
}

void CarController::ObstacleCollide(float speedMulti) { _speed = std::max(std::max(_speed, 0.0f) * speedMulti, 0.0f); }

void CarController::SetDefaultAcceleration() { _acceleration = _carAcceleration; }

// ---- boost and statistics

void CarController::ActivateBoost(float speedMulti) {
  // The boost may exceed _maxSpeed, after which UpdatePhysics brakes the car back down. The cap
  // wins over the multiplier: 30 times 1.6 would be 48 and becomes 45.
  _speed = std::max(std::min(std::max(_speed, 0.0f) * speedMulti, kBoostCap), 0.0f);
  SendCall("Boost");
}

void CarController::TryIncrementBoost() {
  // Requested before the cooldown test, so the camera pulses even for a boost that is not counted.
  if (RaceContext* scene = context.Get(); scene && scene->requestCameraBoost) scene->requestCameraBoost();
  if (_boostCd > 0.0f) return;
  if (auto* main = core::MainController::Instance()) {
    auto attrs = main->AllAttrs();
    attrs->boostCount(attrs->boostCount() + 1);
  }
  _boostCd = _statisticIncrementCd;
}

void CarController::TryIncrementFall() {
  // A fall right after a counted boost is not counted.
  if (_boostCd > 0.0f) return;
  if (RaceContext* scene = context.Get(); scene && scene->addUserFall) scene->addUserFall();
  ++_fallCount;
  core::PlayerPrefsHelper::SetInt("tutorFalls", _fallCount);
}

void CarController::PickUpCoin(Vector3 /*position*/) {
  if (RaceContext* scene = context.Get(); scene && scene->addCoin) scene->addCoin();
}

// ---- falls and respawns

void CarController::Respawn() {
  _respawnPending = false;
  if (!IsAlive()) return;
  // A car under this ban is not brought back; it only adds to the count that UpdateFrame compares
  // with 2.
  if (_driftBan) {
    ++_tutorialBotDeadCount();
    return;
  }
  ScheduleFlare();
  // Before the start or after the finish the car stays where it is and only its flare is
  // scheduled.
  if (!_isGameStarted || _carHasFinished) return;
  if (IsLocalPlayer()) {
    if (auto* disabler = _trackBlockDisabler.Get()) disabler->OnUserRespawn(_position);
    TryIncrementFall();
  }
  _speed = 0.0f;
  _impactForceVectorSumFiltered = Vector3::zero();
  _barrierImpactForceVectorSumFiltered = Vector3::zero();
  _impactForceVectorSum = Vector3::zero();
  _dontUpdateTriggerDistance = false;
  platform::physics::Rigidbody* body = _rigidbody.Get();
  if (body) {
    // Gravity and free rotation are not wanted on the road: UpdatePhysics sets the height and the
    // animator the yaw.
    body->SetUseGravity(false);
    body->SetConstraints(RigidbodyConstraints::FreezeRotation);
    body->SetVelocity(Vector3::zero());
    body->SetAngularVelocity(Vector3::zero());
  }
  Transform* t = GetTransform();
  if (t->ChildCount() > 0) {
    Transform* carBody = t->GetChild(0);
    // Hidden during the jump to the spawn point; BodyBackRoutine shows it again after half a
    // second.
    carBody->GetGameObject()->SetActive(false);
    carBody->SetPosition(t->Position());
  }
  CarAnimator* anim = _anim.Get();
  // Has to come before Play below, because a disabled animator records the state without turning
  // the car.
  if (anim && (IsLocalPlayer() || CompareTag("Bot"))) anim->SetEnabled(true);
  if (CompareTag("Bot")) SetupNextBotTurnTarget();
  if (anim) {
    // The drift that ended in the fall never reached its end.
    anim->SetBool("IsLeftDrifting", false);
    anim->SetBool("IsRightDrifting", false);
  }
  BlockController* block = _blockToRespawn.Get();
  const bool rightBlock = block && block->Turn == race::Turn::Right;
  if (anim) anim->Play(rightBlock ? "RespawnRight" : "RespawnLeft");
  // The car leaves a right block heading north, so its next turn is a left one, and the reverse
  // for a left block. Without a block it is treated as a left block.
  Turn = rightBlock ? race::Turn::Left : race::Turn::Right;
  if (block) {
    std::vector<GameObject*> points = rightBlock ? block->RightSpawnPoints() : block->LeftSpawnPoints();
    if (!points.empty()) {
      const int n = static_cast<int>(points.size());
      // Wraps any index into the list, negative ones included, since % keeps the sign in C++: with
      // 4 points, 5 takes slot 1 and -1 takes slot 3.
      const int slot = ((PlayerIndex % n) + n) % n;
      if (slot != PlayerIndex)
        Log::Warning("respawn slot " + std::to_string(PlayerIndex) + " taken as " + std::to_string(slot));
      if (GameObject* point = points[static_cast<std::size_t>(slot)]) {
        if (body) body->SetPosition(point->GetTransform()->Position());
        else t->SetPosition(point->GetTransform()->Position());
      }
    }
  }
  StartCoroutine(BodyBackRoutine());
  // Started while the falling flag may still be set; the flag is cleared below, well before the
  // routine tests it a second later.
  StartInputUnblock();
  _isDrifting = false;
  if (IsLocalPlayer()) core::EventController::Invoke(core::EventMessage::CameraState, false);
  _acceleration = _carAcceleration;
  IsCarFallingDown = false;
  Play(_startFx);
  ScheduleFlare();
  if (_inTutorial && tutorial) tutorial->OnRespawned(*this);
}

platform::engine::Routine CarController::BodyBackRoutine() {
  co_await WaitForSeconds{0.5f};
  Transform* t = GetTransform();
  if (t->ChildCount() > 0) t->GetChild(0)->GetGameObject()->SetActive(true);
}

// ---- effects and remote calls

void CarController::SendCall(const char* method) {
  platform::realtime::NetworkView* view = _norvanView.Get();
  if (view && view->Client()) {
    // AllViaServer includes the sender, so the effect is not also run here; it plays when the call
    // comes back.
    view->RPC(method, platform::realtime::RpcTarget::AllViaServer);
    return;
  }
  const std::string_view m(method);
  // Without a connection the method runs directly. A new remote call needs a branch here too, or
  // it does nothing offline.
  if (m == "SkidMarks") SkidMarks();
  else if (m == "Flare") Flare();
  else if (m == "FlareEnd") FlareEnd();
  else if (m == "Boost") Boost();
}

void CarController::SkidMarks() {
  if (GetGameObject()->ActiveInHierarchy()) StartCoroutine(SkidRoutine());
}

platform::engine::Routine CarController::SkidRoutine() {
  for (SkidTrail& trail : _skidTrails) trail.emitting = true;
  // The first trail's time decides for all of them; a car without trails waits 0 s.
  const float life = _skidTrails.empty() ? 0.0f : _skidTrails.front().time;
  co_await WaitForSeconds{life};
  SkidMarksOff();
}

void CarController::SkidMarksOff() {
  for (SkidTrail& trail : _skidTrails) trail.emitting = false;
}

void CarController::ScheduleFlare() {
  if (GetGameObject()->ActiveInHierarchy()) StartCoroutine(FlareRoutine());
}

void CarController::Flare() { ScheduleFlare(); }

platform::engine::Routine CarController::FlareRoutine() {
  co_await WaitForSeconds{0.5f};
  Play(_flareFx);
}

void CarController::FlareEnd() { SkidMarks(); }

void CarController::Boost() { Play(_boostFx); }

void CarController::Play(const Ref<platform::ui::ParticleSystem>& fx) {
  if (auto* p = fx.Get()) p->Play();
}
void CarController::Stop(const Ref<platform::ui::ParticleSystem>& fx) {
  if (auto* p = fx.Get()) p->Stop();
}
bool CarController::IsPlaying(const Ref<platform::ui::ParticleSystem>& fx) {
  auto* p = fx.Get();
  return p && p->IsPlaying();
}

// ---- triggers

void CarController::HandleTrigger(platform::physics::Collider& other) {
  GameObject* go = other.GetGameObject();
  if (go->Name() == "AllowDriftTrigger" && !_inTutorial) IsInputBlocked = false;
  const std::string& tag = go->Tag();
  // Tags are matched by substring, so a tag containing PreKill also contains Kill; the break keeps
  // the tutorial from being told twice.
  for (const char* scripted : {"PreKill", "TimeStop", "Kill", "TutorAccel", "BotDriftTrigger"})
    if (tag.find(scripted) != std::string::npos) {
      if (tutorial) tutorial->OnScriptedTrigger(*this, other);
      break;
    }
  if (go->CompareTag("ReconnectTrigger")) go->SetActive(false);
}

// ---- bus events

void CarController::OnGameStateChange(bool started) {
  // Only the change from stopped to started plays the effects, so a repeated start message stays
  // silent.
  if (!_isGameStarted && started) {
    Play(_startFx);
    ScheduleFlare();
  }
  _isGameStarted = started;
}

void CarController::OnPlayerIsFinished(const std::string& name) {
  // Each subscribed car hears every finish, so the name decides whose it is; names must therefore
  // be unique within a race.
  if (name != GetGameObject()->Name()) return;
  // Also drops a pending input unblock and a hidden body's return, so nothing started earlier
  // changes the car after its finish.
  StopAllCoroutines();
  Play(_flareEndFx);
  Stop(_flareFx);
  IsGameFinished = true;
  if (auto* box = GetComponentInChildren<platform::physics::BoxCollider>()) box->SetEnabled(false);
  _maxSpeed = 0.0f;
  _carHasFinished = true;
}

void CarController::OnRoomDead() {
  StopAllCoroutines();
  _maxSpeed = 0.0f;
  // Unlike a finish, which lets the car coast, this takes the speed away at once.
  _speed = 0.0f;
}

void CarController::OnLocalClientBecomeMaster() {
  if (_carHasFinished) _maxSpeed = 0.0f;
  Log::Info("НЕА");
  if (_hasMasterTransfered) return;
  Log::Info("ReanabeleAnimator");
  // Leaves before the flag is set, so a takeover before the start does not use up the one time
  // this may run.
  if (!_isGameStarted) return;
  if (auto* anim = _anim.Get()) {
    anim->SetEnabled(true);
    // The respawn state of the car's current axis (a fixed one would turn a
    // car heading north off the road); mid-drift the turn carries on.
    if (!_isDrifting) anim->Play(Turn == race::Turn::Left ? "RespawnRight" : "RespawnLeft");
  }
  _hasMasterTransfered = true;
}

void CarController::OnRaceSceneShowed() {
  if (!IsLocalPlayer()) return;
  // The tutorial's own marker stands while its opponents race.
  if (_inTutorial && core::AppConfig::tutorialOpponents.load()) return;
  if (_inTutorial && tutorial && tutorial->OnRaceSceneShowed(*this)) return;
  if (auto* arrow = _arrow.Get()) arrow->SetActive(true);
}

void CarController::OnInstaFinish() {
  if (IsBotNamed()) return;
  RaceContext* scene = context.Get();
  FinishLine* line = scene ? scene->finishLine.Get() : nullptr;
  if (!line) return;
  // With headings of north and west, one unit east and south of the line lies just before it on
  // either approach.
  const Vector3 p = line->GetTransform()->Position() + Vector3(1.0f, 0.0f, -1.0f);
  if (auto* body = _rigidbody.Get()) body->SetPosition(p);
  else GetTransform()->SetPosition(p);
  _speed = 0.0f;
}

}  // namespace race
