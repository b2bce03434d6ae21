#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/vector3.h"
#include "platform/physics/collision.h"
#include "platform/ui/tween.h"
#include "race/bot_behaviour.h"
#include "race/car_tutorial.h"
#include "race/i_car.h"
#include "race/next_block_handler.h"
#include "race/turn.h"

namespace platform::physics {
class Rigidbody;
}
namespace platform::realtime {
class NetworkView;
}
namespace platform::ui {
class ParticleSystem;
}

namespace race {

class BlockController;
class CarAnimator;
class LevelGenerator;
class RaceContext;
class TrackBlockDisabler;

// A skid trail: emits while switched on, for its lifetime.
struct SkidTrail {
  bool emitting = false;
  float time = 0.6f;
};

// The device's vibration, counted (the engine has none to call); each
// engine is its own device.
struct Handheld {
  struct Counts {
    int vibrations = 0;
    int lastMilliseconds = 0;
  };
  static Counts& Current() {
    static platform::engine::EngineLocal<Counts> counts;
    return *counts;
  }
  static void Vibrate(int milliseconds) {
    ++Current().vibrations;
    Current().lastMilliseconds = milliseconds;
  }
};

// One car of a race: the local player's, another player's or a bot. Every
// client holds a copy of every car; only the client that owns its network
// object simulates it. The car drives forward along its heading at a speed
// that ramps up to a maximum; a tap throws it into a timed drift towards
// `Turn`, which flips after every drift. Contacts feed impulses that decay
// through two low-pass filters.
class CarController final : public platform::engine::Component,
                            public platform::physics::IContactListener,
                            public ITrackCar,
                            public ICar {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Vector3 = platform::engine::Vector3;
  using Transform = platform::engine::Transform;
  using GameObject = platform::engine::GameObject;

  // ---- tunables of the template
  float _driftTime = 0.6f;
  float _maxSpeed = 30.0f;
  float _carAcceleration = 8.0f;
  float _deceleration = 15.0f;
  float _turnLength = 1.0f;
  float _driftPower = 0.2f;
  float _driftTimeLength = 0.6f;
  float _driftFirtsPart = 0.3f;
  Ref<platform::ui::ParticleSystem> _flareFx;
  Ref<platform::ui::ParticleSystem> _flareEndFx;
  Ref<platform::ui::ParticleSystem> _startFx;
  Ref<platform::ui::ParticleSystem> _boostFx;
  Ref<platform::ui::ParticleSystem> _sparkFx;
  Ref<GameObject> _arrow;
  Ref<GameObject> _arrowTutorial;
  Ref<GameObject> _carGlow;
  std::vector<SkidTrail> _skidTrails;

  // ---- scene references (set when the car is created; the generator and
  // culling come from the race context when unset)
  // The race scene the car runs in; handed over by whoever creates the car.
  Ref<RaceContext> context;
  Ref<LevelGenerator> _levelGenerator;
  Ref<TrackBlockDisabler> _trackBlockDisabler;
  Ref<platform::realtime::NetworkView> _norvanView;
  Ref<platform::physics::Rigidbody> _rigidbody;
  Ref<CarAnimator> _anim;
  // The bot driver of a car whose name contains "Bot".
  std::shared_ptr<IBotDriver> botDriver;
  // The tutorial race's hooks.
  std::shared_ptr<ICarTutorial> tutorial;

  // ---- identity and progress
  race::Turn Turn = race::Turn::Left;
  int PlayerIndex = 0;
  int _position = 0;
  int TrelkPlayerId = 0;
  Ref<BlockController> _blockToRespawn;
  Vector3 DirectionToFall;
  float DriftForSideDetection = 0.0f;
  bool IsGameFinished = false;
  bool IsInputBlocked = false;
  bool IsCarFallingDown = false;

  // ---- drift state
  bool _isDrifting = false;
  bool _isPostDrifting = false;
  bool _driftBan = false;
  Vector3 _driftVector;
  float _driftK = 0.0f;
  float _currentDriftTime = 0.0f;
  float _driftStartPower = 0.2f;
  platform::ui::Tween _driftTweener;
  platform::ui::Tween _driftTweener2;

  // ---- impacts
  Vector3 _impactForceVectorSum;
  Vector3 _impactForceVectorSumFiltered;
  Vector3 _barrierImpactVector;
  Vector3 _barrierImpactForceVectorSumFiltered;
  float _impactTimer = 0.0f;
  float _impactFrontTimer = 0.0f;
  float _impactSideTimer = 0.0f;
  float _impactMultiplayer = 1.0f;

  // ---- motion
  float _speed = 0.0f;
  float _acceleration = 0.0f;
  float _defaultMaxSpeed = 0.0f;
  float _defaultTurnLength = 0.0f;

  // ---- statistics
  int _fallCount = 0;
  float _boostCd = 0.0f;
  float _statisticIncrementCd = 1.0f;
  int _currentPlace = 0;

  // ---- race state
  bool _isGameStarted = false;
  bool _carHasFinished = false;
  bool _oneRealPlayer = false;
  bool _hasMasterTransfered = false;
  bool _inTutorial = false;
  bool _touched = false;
  bool _globalTouched = false;
  bool _tutorialBotDeadTrigger = false;
  // Scripted tutorial bots that fell for good, in this engine's race.
  static int& _tutorialBotDeadCount() {
    static platform::engine::EngineLocal<int> count;
    return *count;
  }

  // ---- bot driver state
  std::shared_ptr<BotBehaviour> _botBehaviour;
  BotBehaviourType _botBehaviourType = BotBehaviourType::DEFAULT;
  Ref<Transform> _botTurnTarget;
  Ref<CarController> _playerCar;
  Ref<Transform> _playerCarTransform;
  float _driftTriggerDistance = 0.0f;
  bool _dontUpdateTriggerDistance = false;

  // ---- operations
  void InitCar(float maxSpeedMulti, float accelerationMulti, float decelerationMulti, bool oneRealPlayer,
               BotBehaviourType botBehaviourType, bool isBot);
  void GetDataForNet(bool& isDrifting, bool& isPostDrifting, float& speed, race::Turn& turn) const;
  void SetDataFromNet(bool isDrifting, bool isPostDrifting, float speed, race::Turn turn);
  void SetupNextBotTurnTarget();
  void SkidMarksOff();
  void SetCarFinished() { _carHasFinished = true; }
  void Respawn();
  void PickUpCoin(Vector3 position);
  void ActivateBoost(float speedMulti);
  void TryIncrementBoost();
  void TryIncrementFall();
  void SetCurrentPlace(int place) { _currentPlace = place; }
  void StartPlayerDrift();
  // A bot's drift: no vibration, side window or drift vector.
  void StartBotDrift(float triggerDistance);

  // Remote-call targets.
  void SkidMarks();
  void Flare();
  void FlareEnd();
  void Boost();

  // ICar
  void GetBarrierImpact(Vector3 forceVector, float speedMulti) override;
  void BarrierCollide(float barrierFrontMultiplier) override;
  void ObstacleCollide(float speedMulti) override;
  void GetImpact(Vector3 forceVector) override;
  void SetDefaultAcceleration() override;
  float GetDriftForSideDetection() override { return DriftForSideDetection; }
  std::string GetObjectName() override { return GetGameObject()->Name(); }
  Transform* GetTransform() override { return platform::engine::Component::GetTransform(); }

  // ITrackCar
  int& Position() override { return _position; }
  Ref<BlockController>& BlockToRespawn() override { return _blockToRespawn; }
  RaceContext* Race() override { return context.Get(); }

  float Speed() const { return _speed > 0.0f ? _speed : 0.0f; }
  void SetSpeed(float value) { _speed = value > 0.0f ? value : 0.0f; }
  bool CarHasFinished() const { return _carHasFinished; }
  bool IsDrifting() const { return _isDrifting; }
  bool IsGameStarted() const { return _isGameStarted; }
  // The client that owns the network object (a car without one owns itself).
  bool IsOwner() const;
  bool IsLocalPlayer() const;
  bool IsBotNamed() const;
  // Seconds of the respawn wait are running (the "Respawn" call was taken).
  bool RespawnPending() const { return _respawnPending; }
  void SetRespawnPending(bool pending) { _respawnPending = pending; }

  // The per-frame and per-fixed-step work; the engine hooks call them.
  void UpdateFrame();
  void UpdatePhysics();
  void HandleTrigger(platform::physics::Collider& other);

  // Event-bus handlers.
  void OnGameStateChange(bool started);
  void OnPlayerIsFinished(const std::string& name);
  void OnRoomDead();
  void OnLocalClientBecomeMaster();
  void OnRaceSceneShowed();
  void OnInstaFinish();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override { UpdateFrame(); }
  void FixedUpdate() override { UpdatePhysics(); }
  void OnTriggerEnter(platform::physics::Collider& other) override { HandleTrigger(other); }

 private:
  void StartDriftWeightCurve();
  void PlayDriftState();
  void FrontImpact(Vector3 forceVector);
  void SendCall(const char* method);
  void ScheduleFlare();
  void StartInputUnblock();
  bool TapPresent() const;
  bool TapOverUi() const;
  platform::engine::Routine SideWindowRoutine();
  platform::engine::Routine InputUnblockRoutine();
  platform::engine::Routine FlareRoutine();
  platform::engine::Routine SkidRoutine();
  platform::engine::Routine BodyBackRoutine();
  static void Play(const Ref<platform::ui::ParticleSystem>& fx);
  static void Stop(const Ref<platform::ui::ParticleSystem>& fx);
  static bool IsPlaying(const Ref<platform::ui::ParticleSystem>& fx);

  bool _respawnPending = false;
  mutable std::uint32_t botNameChecked_ = 0;  // the name's renamings + 1 when last read
  mutable bool botNamed_ = false;
  // Last: its handlers use everything above.
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
