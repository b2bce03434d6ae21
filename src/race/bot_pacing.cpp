#include "race/bot_pacing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/mathf.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "race/car_animator.h"
#include "race/car_controller.h"
#include "race/gaussian.h"
#include "race/level_generator.h"
#include "race/race_context.h"
#include "server_api/user_attributes.h"

namespace race {

using core::PlayerPrefsHelper;
using platform::engine::Log;
using platform::engine::Random;
using platform::engine::Transform;
using platform::engine::Vector3;

float Gaussian::RandomGaussian(float minValue, float maxValue) {
  float u = 0.0f, v = 0.0f, s = 0.0f;
  do {
    u = 2.0f * Random::Value() - 1.0f;
    v = 2.0f * Random::Value() - 1.0f;
    s = u * u + v * v;
  } while (s >= 1.0f || s == 0.0f);
  const float mean = (minValue + maxValue) / 2.0f;
  const float sigma = (maxValue - mean) / 3.0f;
  const float value = mean + sigma * u * std::sqrt(-2.0f * std::log(s) / s);
  return std::clamp(value, minValue, maxValue);
}

// ---- profiles

BotPacing::State& BotPacing::Current() {
  static platform::engine::EngineLocal<State> state;
  return *state;
}

int BotPacing::RaceVictory() {
  if (const auto& raceVictory = Current().raceVictory) return raceVictory();
  core::MainController* main = core::MainController::Instance();
  return main ? main->AllAttrs()->raceVictory() : 0;
}

int BotPacing::RaceCount() {
  if (const auto& raceCount = Current().raceCount) return raceCount();
  core::MainController* main = core::MainController::Instance();
  return main ? main->AllAttrs()->raceCount() : 0;
}

void BotPacing::Install(RaceContext& context) {
  context.botBehaviour = [](BotBehaviourType type) { return GetBehaviourByType(type); };
  Current().difficultyLevel = PlayerPrefsHelper::GetFloat("difficultyLevel", 1.0f);
}

std::shared_ptr<BotBehaviour> BotPacing::GetBehaviourByType(BotBehaviourType type) {
  int played = 0, won = 0;
  if (PlayerPrefsHelper::GetInt("tutor", 0) != 0) {
    PlayerPrefsHelper::SetFloat("difficultyLevel", 1.0f);
  } else {
    played = RaceCount();
    won = RaceVictory();
    // Beginners race the easiest bots next time.
    if (won <= 2) PlayerPrefsHelper::SetFloat("difficultyLevel", 1.0f);
  }
  const int b = static_cast<int>(platform::engine::Mathf::RoundHalfToEven(Current().difficultyLevel));
  Log::Info("BotBehaviour  difficulty = " + std::to_string(b) + "   gamesPlayed = " + std::to_string(played) +
            "   gamesWon = " + std::to_string(won));
  struct Row {
    float c, a;
    bool drawsCoin;
  };
  static constexpr Row kRows[] = {{4, 0.33f, true},  {8, 0.15f, true},  {12, 0.05f, false}, {15, 0.05f, false},
                                  {18, 0.33f, true}, {21, 0.15f, false}, {24, 0.05f, true},  {27, 0.33f, false},
                                  {32, 0.15f, true}, {44, 0.33f, false}};
  const Row& row = kRows[std::clamp(b, 1, 10) - 1];
  const bool coin = row.drawsCoin && Random::Value() > 0.5f;
  const float c = row.c * Random::Range(0.8f, 1.25f);
  const float d = c < 20.0f ? 1.0f : c / 20.0f;
  const float a = row.a;
  auto p = std::make_shared<BotBehaviour>();
  switch (type) {
    case BotBehaviourType::LEADER:
      *p = BotBehaviour{c, 18.0f, a + 0.07f, 1.5f, coin, true, 1};
      break;
    case BotBehaviourType::DEFAULT:
      *p = BotBehaviour{c - 15.0f * d, 14.0f, a + 0.85f, 1.5f, false, false, 1};
      break;
    case BotBehaviourType::BEHIND:
      *p = BotBehaviour{c - 21.0f * d, 10.0f, a + 0.15f, 1.5f, false, false, 1};
      break;
    case BotBehaviourType::FAILED_LEADER:
    case BotBehaviourType::MUCH_BEHIND:
      *p = BotBehaviour{c - 24.0f * d, 0.0f, a + 0.25f, 1.0f, false, false, 1};
      break;
  }
  p->fallTurn = Random::Range(1, 3);
  return p;
}

// ---- the driver

std::shared_ptr<BotDriver> BotDriver::Attach(CarController& car) {
  if (auto existing = std::dynamic_pointer_cast<BotDriver>(car.botDriver)) return existing;
  auto driver = std::make_shared<BotDriver>();
  car.botDriver = driver;
  return driver;
}

float BotDriver::MaxSpeedFor(float def, float e, int raceVictory) {
  float top = e > 0.0f ? def + 0.5f * e : def - 0.004f * std::pow(-e, 1.9f);
  top = std::clamp(top, 0.3f * def, 2.5f * def);
  // A beginner is never run down by a bot that should wait for them.
  if (e < 0.0f && raceVictory <= 2)
    top = std::clamp(top, 0.3f * def, (0.75f + 0.0625f * static_cast<float>(raceVictory)) * def);
  return top;
}

void BotDriver::ChangeMaxSpeedByDistanceToPlayer(CarController& car) {
  Transform* player = car._playerCarTransform.Get();
  BotBehaviour* profile = car._botBehaviour.get();
  if (!player || !profile) return;
  Transform* self = car.GetTransform();
  const Vector3 playerAt = player->Position();
  const Vector3 playerForward = player->Forward();
  if (!self->Parent() && self->LocalScale() == Vector3::one()) {
    // A rigid move keeps distances: the car's own space measures as the world.
    const Vector3 at = self->LocalPosition();
    isBotBehind = Vector3::Distance(playerAt - playerForward, at) <= Vector3::Distance(playerAt + playerForward, at);
  } else {
    const Vector3 behind = self->InverseTransformPoint(playerAt - playerForward);
    const Vector3 ahead = self->InverseTransformPoint(playerAt + playerForward);
    isBotBehind = behind.Magnitude() <= ahead.Magnitude();
  }

  RaceContext* scene = car.context.Get();
  const float p = scene && scene->carProgress ? scene->carProgress(car) : 0.0f;
  const float half = profile->distanceDelta / 2.0f;
  distanceOffset = profile->distanceToPlayer - half +
                   half * std::cos((p + profile->distancePhase) * profile->distanceFreq * 2.0f *
                                   platform::engine::Mathf::PI);
  const float between = Vector3::Distance(self->Position(), playerAt);
  distToPlayer = isBotBehind ? between : -between;
  const float e = distToPlayer + distanceOffset;
  car._maxSpeed = MaxSpeedFor(car._defaultMaxSpeed, e, BotPacing::RaceVictory());
  if (e > 20.0f) {
    // Far behind: no drift momentum, and a turn sized to its speed.
    car._driftPower = 0.0f;
    car._turnLength = car._maxSpeed / 29.0f;
  } else {
    car._turnLength = car._defaultTurnLength;
    car._driftPower = car._driftStartPower;
  }
  if (CarAnimator* anim = car._anim.Get()) anim->SetFloat("TurnSpeedMulti", car._turnLength * 8.333f);
}

float BotDriver::GetBotTurnTriggerDistance(const CarController& car) {
  const float s = std::max(car.Speed(), 0.0f);
  const float base = car._driftPower != 0.0f ? std::pow(s, 4.2f) / 800000.0f + 8.0f : std::pow(s, 3.0f) / 14000.0f + 11.0f;
  return base + Gaussian::RandomGaussian(-0.5f, 0.5f);
}

float BotDriver::GetDistanceToTurn(const CarController& car) {
  Transform* turn = car._botTurnTarget.Get();
  if (!turn) return 1e9f;
  const float y = turn->EulerAngles().y;
  const Vector3 v = static_cast<const platform::engine::Component&>(car).GetTransform()->Position() - turn->Position();
  float along = 0.0f, lateral = 0.0f;
  if (std::fabs(y) > 170.0f) {
    along = -v.z;
    lateral = v.x;
  } else {
    along = v.x;
    lateral = v.z;
  }
  return along + std::clamp(lateral < 0.0f ? lateral / -3.0f : lateral * -0.5f, -1.0f, 1.0f);
}

float BotDriver::TurnTravel(const CarController& car) {
  // The car animator's rate: 18 degrees a clip second times "TurnSpeedMulti".
  const float omega = 18.0f * 8.333f * car._turnLength * platform::engine::Mathf::Deg2Rad;
  if (!(omega > 0.0f)) return 0.0f;
  constexpr float kQuarter = platform::engine::Mathf::PI / 2.0f;
  const float turn = kQuarter / omega;  // seconds to the new heading
  const float drift = std::max(car._driftTime, 0.0f);
  const float s0 = car.Speed();
  // Along the approach: the integral of v(t) cos(wt), v falling during the
  // drift and ramping (or still falling) after it.
  auto part = [omega](float a, float b, float t) {  // of (a + b t) cos(wt), from 0
    return (a + b * t) * std::sin(omega * t) / omega + b * (std::cos(omega * t) - 1.0f) / (omega * omega);
  };
  const float t1 = std::min(turn, drift);
  float along = part(s0, -car._deceleration, t1);
  if (turn > t1) {
    const float v1 = std::max(s0 - car._deceleration * t1, 0.0f);
    const float b = v1 < car._maxSpeed ? car._acceleration : -car._deceleration;
    // (v1 + b (t - t1)) written as a + b t.
    along += part(v1 - b * t1, b, turn) - part(v1 - b * t1, b, t1);
  }
  // The drift's sideways shift (1 m/s towards the turn) takes back sin(wt).
  const float shift = drift <= turn ? (1.0f - std::cos(omega * drift)) / omega : 1.0f / omega + (drift - turn);
  // The fixed step turns before it moves: half a step's travel less.
  return along - shift - s0 * platform::engine::Time::FixedDeltaTime() * 0.5f;
}

float BotDriver::FitTriggerToTurn(const CarController& car, float trigger) {
  // A landing u metres outwards of the exit centre line comes of the trigger
  // distance d as u = travel - d + 1 (the turn point's lateral term).
  const float centre = TurnTravel(car) + 1.0f;
  return std::clamp(trigger, centre - kLandingBand, centre + kLandingBand);
}

void BotDriver::ScheduleSideWindow(CarController& car) {
  windows_->push_back(platform::engine::Time::RealtimeSinceStartupAsDouble() + 0.2);
  if (windowRoutine_) return;
  windowRoutine_ = true;
  // One routine per bot opens every window that falls due.
  std::shared_ptr<std::deque<double>> windows = windows_;
  platform::engine::WeakRef<CarController> ref = &car;
  auto routine = [](std::shared_ptr<std::deque<double>> due,
                    platform::engine::WeakRef<CarController> target) -> platform::engine::Routine {
    while (true) {
      co_await platform::engine::NextFrame{};
      CarController* c = target.Get();
      if (!c) co_return;
      const double now = platform::engine::Time::RealtimeSinceStartupAsDouble();
      bool open = false;
      while (!due->empty() && due->front() <= now) {
        due->pop_front();
        open = true;
      }
      if (open) c->DriftForSideDetection = 0.8f;
    }
  };
  car.StartCoroutine(routine(windows, ref));
}

bool BotDriver::Drive(CarController& car) {
  ScheduleSideWindow(car);
  Transform* turn = car._botTurnTarget.Get();
  // No more drifts once the turn point is the finish block's; the name is
  // read once per turn point.
  if (turn != checkedTurn_.Get() || !checkedTurn_) {
    checkedTurn_ = turn;
    turnOnFinish_ = turn && turn->Root()->GetGameObject()->Name().find("FinishBlock") != std::string::npos;
  }
  if (turnOnFinish_) return false;
  if (!car._dontUpdateTriggerDistance) car._driftTriggerDistance = GetBotTurnTriggerDistance(car);
  const float t = GetDistanceToTurn(car);
  BotBehaviour* profile = car._botBehaviour.get();
  LevelGenerator* gen = car._levelGenerator.Get();
  const int points = gen ? static_cast<int>(gen->CalculatingPoints.size()) : 0;
  if (profile && car._oneRealPlayer && profile->loseBeforeFinish &&
      car._position >= points - profile->fallTurn - 1 && !car._dontUpdateTriggerDistance) {
    // Chosen to lose: drift too late at one of the last turns.
    profile->loseBeforeFinish = false;
    car._dontUpdateTriggerDistance = true;
    car._driftTriggerDistance = (car.Speed() - 30.0f) * 0.5f - 3.0f;
  }
  // Chosen to lose, the bot keeps its late distance; otherwise the drift
  // lands where the car's own turn takes it. Worked out only when the turn
  // could start: the travel is at most the speed times the turn's time.
  if (!car._dontUpdateTriggerDistance &&
      t < std::max(car._driftTriggerDistance,
                   car.Speed() * 0.6f / std::max(car._turnLength, 0.1f) + 1.0f + kLandingBand))
    car._driftTriggerDistance = FitTriggerToTurn(car, car._driftTriggerDistance);
  if (t < car._driftTriggerDistance && !car.IsDrifting() && !car._driftBan && !car.IsInputBlocked) {
    car._dontUpdateTriggerDistance = false;
    car.StartBotDrift(car._driftTriggerDistance);
  }
  return true;
}

}  // namespace race
