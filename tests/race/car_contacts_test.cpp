/*
 * Checks what a car does over time: drifting, set-up by role, impacts, boost pads, falls with
 * their respawns, and the finish line. CarRun supplies the engine, the race context and, unless
 * told false, a track; tests without one place props and trigger boxes by hand. Most contact tests
 * let the car settle for 30 frames, set its speed and then bring the other object into reach, so
 * one frame holds the whole effect. That order matters, because contacts close together count for
 * less. Results are read from speed, the impact vectors and the context's hooks, with 60 frames to
 * the second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "car_fixture.h"
#include "core/debug_mode.h"
#include "platform/physics/collider.h"
#include "platform/ui/animator.h"
#include "race/acceleration.h"
#include "race/disable_area.h"
#include "race/finish_line.h"
#include "race/obstacle_handler.h"

namespace race_test {
namespace {

using race::CarController;
using race::Turn;
using platform::physics::BoxCollider;
using platform::physics::RigidbodyConstraints;

constexpr float kY = race::kRoadHeight;

// Compares each axis to within a millimetre and names the check on failure, since a bare number
// would not tell which vector was wrong.
void ExpectVec(const en::Vector3& v, const en::Vector3& e, const std::string& what) {
  EXPECT_NEAR(v.x, e.x, 1e-3) << what;
  EXPECT_NEAR(v.y, e.y, 1e-3) << what;
  EXPECT_NEAR(v.z, e.z, 1e-3) << what;
}

// ---- the drift

TEST(CarModelTest, ADriftSlowsTheCarAt15PerSecondTurnsItAndFlipsTurn) {
  CarRun run(false);
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  run.StartRace();
  run.Frame();
  car->IsInputBlocked = false;  // no drift-release trigger off the track
  // With the frame above this makes 120 frames of acceleration, and 8 m/s² for 2 s gives 16 m/s.
  for (int i = 0; i < 119; ++i) run.Frame();
  ASSERT_NEAR(car->Speed(), 16.0f, 0.01f) << "8 m/s² for 2 s";
  const int vibrations = race::Handheld::Current().vibrations;

  run.Frame(true);
  ASSERT_TRUE(car->IsDrifting());
  EXPECT_EQ(race::Handheld::Current().vibrations, vibrations + 1);
  EXPECT_EQ(race::Handheld::Current().lastMilliseconds, 20);
  EXPECT_TRUE(car->IsInputBlocked);
  // The tap frame's fixed step ran first, one more step of acceleration.
  ExpectVec(car->_driftVector, {0, 0, (16.0f + 8.0f / 60.0f) * 0.2f}, "a share of the velocity before the drift");
  float last = car->Speed();
  // Starts at 1 because the tap frame already belongs to the drift. The limit of 100 keeps a drift
  // that never ends from hanging the test.
  int steps = 1;
  for (; car->IsDrifting() && steps < 100; ++steps) {
    run.Frame();
    // The frame in which the drift ends is left out, as the car may already be speeding up in it.
    // In the others the loss is 15 / 60 = 0.25 m/s.
    if (car->IsDrifting()) {
      EXPECT_NEAR(last - car->Speed(), 15.0f / 60.0f, 1e-4) << "step " << steps;
      last = car->Speed();
    }
  }
  EXPECT_NEAR(steps, 36, 1) << "0.6 s of drift";
  EXPECT_EQ(car->Turn, Turn::Right);
  EXPECT_TRUE(car->_skidTrails[0].emitting);
  // Brings the count since the tap to about 42 frames, or 0.7 s. The quarter turn needs 90 / 150 =
  // 0.6 s, so it is complete by then.
  for (int i = 0; i < 6; ++i) run.Frame();
  EXPECT_FLOAT_EQ(car->GetTransform()->EulerAngles().y, 270.0f) << "a quarter turn at 150 degrees/s";
  EXPECT_GT(car->Speed(), last) << "ramps up again";
  // Now about 62 frames after the tap, just over the second for which input stays blocked.
  for (int i = 0; i < 20; ++i) run.Frame();
  EXPECT_FALSE(car->IsInputBlocked) << "free again after 1 s";
  EXPECT_FALSE(car->_skidTrails[0].emitting) << "the trails last one lifetime";
}

// With the turn held still, what is left of a drift across the heading is
// the sideways shift: 1 m/s towards the turn for the drift's 0.6 s.
TEST(CarModelTest, ADriftShiftsTheCarSidewaysTowardsItsTurn) {
  struct Case {
    Turn turn;
    float shift;  // along +x, the car heading north
  };
  for (const Case& c : {Case{Turn::Left, -0.6f}, Case{Turn::Right, 0.6f}}) {
    SCOPED_TRACE(c.turn == Turn::Left ? "left" : "right");
    CarRun run(false);
    CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
    run.StartRace();
    run.Frame();
    car->IsInputBlocked = false;
    // With the animator off the heading stays north, so the car's own travel and the drift's
    // momentum run along z and x shows the sideways shift alone.
    car->_anim->SetEnabled(false);
    car->Turn = c.turn;
    for (int i = 0; i < 60; ++i) run.Frame();
    const float x = car->GetTransform()->Position().x;
    run.Frame(true);
    ASSERT_TRUE(car->IsDrifting());
    for (int i = 0; i < 100 && car->IsDrifting(); ++i) run.Frame();
    run.Frame();
    // 1 m/s for 0.6 s is 0.6 m. The tolerance allows for one frame more or less, 1/60 m, and a
    // millimetre of rounding.
    EXPECT_NEAR(car->GetTransform()->Position().x - x, c.shift, 1.0f / 60.0f + 1e-3f);
    EXPECT_FLOAT_EQ(car->GetTransform()->EulerAngles().y, 0.0f) << "no turn: the shift alone";
  }
}

TEST(CarModelTest, AHeldTouchStartsOneDrift) {
  CarRun run(false);
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  run.StartRace();
  run.Frame();
  car->IsInputBlocked = false;
  for (int i = 0; i < 60; ++i) run.Frame();
  int drifts = 0;
  bool drifting = false;
  // The touch is fed once and stays down for 150 frames, or 2.5 s. That outlasts the 1 s input
  // block, so a held touch that counted again would show up as a second drift.
  en::Input::FeedTouches({en::Touch{}});
  for (int i = 0; i < 150; ++i) {
    run.Driver().Frame();
    if (car->IsDrifting() && !drifting) ++drifts;
    drifting = car->IsDrifting();
  }
  en::Input::FeedTouches({});
  run.Frame();
  EXPECT_EQ(drifts, 1);
  EXPECT_FALSE(car->IsInputBlocked);
}

// ---- set-up

TEST(CarModelTest, InitCarScalesTheTemplateByRole) {
  struct Case {
    race::BotBehaviourType type;
    float lo, hi;  // maximum speed range from a 30 m/s template
  };
  // The ranges are 30 m/s times the role's random factor: 1.0 to 1.1 for the leaders, 0.95 to 1.05
  // for DEFAULT, 0.9 to 1.0 for BEHIND and 0.85 to 0.95 for MUCH_BEHIND.
  const Case cases[] = {{race::BotBehaviourType::LEADER, 30.0f, 33.0f},
                        {race::BotBehaviourType::FAILED_LEADER, 30.0f, 33.0f},
                        {race::BotBehaviourType::DEFAULT, 28.5f, 31.5f},
                        {race::BotBehaviourType::BEHIND, 27.0f, 30.0f},
                        {race::BotBehaviourType::MUCH_BEHIND, 25.5f, 28.5f}};
  CarRun run(false);
  for (const Case& c : cases) {
    for (int draw = 0; draw < 4; ++draw) {
      SCOPED_TRACE(static_cast<int>(c.type));
      auto* car = en::GameObject::Create("Bot 1")->AddComponent<CarController>();
      // A value other than 15, so the check below shows that InitCar writes the deceleration
      // itself.
      car->_deceleration = 3.0f;
      car->InitCar(1.0f, 1.0f, 1.0f, true, c.type, true);
      EXPECT_EQ(car->_deceleration, 15.0f);
      EXPECT_GE(car->_maxSpeed, c.lo);
      EXPECT_LE(car->_maxSpeed, c.hi);
      // A draw of 1.05 has to give 31.5 m/s and 8.4 m/s² together; two separate draws would break
      // the ratio.
      EXPECT_NEAR(car->_carAcceleration / 8.0f, car->_maxSpeed / 30.0f, 1e-4) << "one draw scales both";
      // Starts as the car's own value, so for the two BEHIND roles the comparison below holds by
      // itself and the lower bound of 0.8 is the real check.
      float expected = car->_turnLength;
      switch (c.type) {
        case race::BotBehaviourType::LEADER:
        case race::BotBehaviourType::FAILED_LEADER: expected = std::max(car->_maxSpeed / 31.5f, 0.8f); break;
        case race::BotBehaviourType::DEFAULT: expected = std::max(car->_maxSpeed / 34.0f, 0.8f); break;
        default: EXPECT_GE(car->_turnLength, 0.8f);
      }
      EXPECT_FLOAT_EQ(car->_turnLength, expected);
      EXPECT_EQ(car->_defaultMaxSpeed, car->_maxSpeed);
      EXPECT_EQ(car->_acceleration, car->_carAcceleration);
      ASSERT_NE(car->_botBehaviour, nullptr);
    }
  }
  auto* player = en::GameObject::Create("Player")->AddComponent<CarController>();
  // The template's 30 m/s times 1.1 gives 33, with no random part for a player. The handling of
  // 0.5 is raised to 0.8.
  player->InitCar(1.1f, 1.0f, 0.5f, false, race::BotBehaviourType::DEFAULT, false);
  EXPECT_FLOAT_EQ(player->_maxSpeed, 33.0f);
  EXPECT_FLOAT_EQ(player->_turnLength, 0.8f) << "handling is clamped to 0.8 for players";

  auto* bad = en::GameObject::Create("Bot 2")->AddComponent<CarController>();
  bad->_deceleration = 3.0f;
  // An unknown role throws after the deceleration is set but before the speed is scaled, so the
  // car is left with 15 and the template's 30.
  EXPECT_THROW(bad->InitCar(1, 1, 1, true, static_cast<race::BotBehaviourType>(7), true), std::out_of_range);
  EXPECT_EQ(bad->_deceleration, 15.0f);
  EXPECT_EQ(bad->_maxSpeed, 30.0f) << "the template values stay";

  // Debug mode leaves out the random scaling, so the maximum stays at exactly 30 and the turn
  // length is 30 / 31.5, about 0.95. The flag is global and is put back before the checks.
  core::DebugMode::CarDebug = true;
  auto* debug = en::GameObject::Create("Bot 3")->AddComponent<CarController>();
  debug->InitCar(1.0f, 1.0f, 1.0f, true, race::BotBehaviourType::LEADER, true);
  core::DebugMode::CarDebug = false;
  EXPECT_EQ(debug->_maxSpeed, 30.0f);
  EXPECT_FLOAT_EQ(debug->_turnLength, 30.0f / 31.5f) << "derived from the unscaled maximum";
}

TEST(CarModelTest, NetworkDataRoundTripsAndKeepsSpeedNonNegative) {
  CarRun run(false);
  auto* car = en::GameObject::Create("Copy")->AddComponent<CarController>();
  car->SetDataFromNet(true, false, -4.0f, Turn::Right);
  // Each variable starts different from the value expected, so a field that GetDataForNet did not
  // write would be noticed.
  bool drifting = false, post = true;
  float speed = 1.0f;
  Turn turn = Turn::Left;
  car->GetDataForNet(drifting, post, speed, turn);
  EXPECT_TRUE(drifting);
  EXPECT_FALSE(post);
  EXPECT_EQ(speed, 0.0f);
  EXPECT_EQ(turn, Turn::Right);
}

// ---- impacts

TEST(CarModelTest, CarContactsCloseTogetherCostLessAndPushLess) {
  CarRun run(false);
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  for (int i = 0; i < 30; ++i) run.Frame();
  car->SetSpeed(20.0f);
  const en::Vector3 f{10, 0, 0};
  // One contact: how long to wait before it, what is left of the speed and which share of the push
  // is added.
  struct Step {
    int framesBefore;
    float speedFactor;
    float share;
  };
  // 0.2 s apart: the first costs 15 % and adds it all, then 2.5 % and a half,
  // then a quarter; after a quiet 0.3 s it starts over.
  const Step steps[] = {{0, 0.85f, 1.0f}, {12, 0.975f, 0.5f}, {12, 0.975f, 0.25f}, {20, 0.85f, 1.0f}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.framesBefore; ++i) run.Frame();
    // Speed and push are read just before the contact, so whatever changed during the waiting
    // frames does not enter the comparison.
    const float speed = car->Speed();
    const en::Vector3 sum = car->_impactForceVectorSum;
    car->GetImpact(f);
    EXPECT_NEAR(car->Speed(), speed * s.speedFactor, 1e-4);
    ExpectVec(car->_impactForceVectorSum - sum, f * s.share, "share of the push");
  }

  // A second side hit on a barrier within 0.3 s changes nothing but restarts the window.
  for (int i = 0; i < 30; ++i) run.Frame();
  car->SetSpeed(20.0f);
  // The push uses the speed before the loss: 2 x 20 + 5 = 45 along the normal, while the speed
  // drops to 20 x 0.85 = 17.
  car->GetBarrierImpact({-1, 0, 0}, 0.85f);
  EXPECT_NEAR(car->Speed(), 17.0f, 1e-4);
  ExpectVec(car->_barrierImpactVector, {-45, 0, 0}, "2 x 20 + 5 times the normal");
  const en::Vector3 before = car->_barrierImpactVector;
  // The push fades from frame to frame, so it is read again after the 0.2 s and the ignored hit is
  // compared with the faded value.
  for (int i = 0; i < 12; ++i) run.Frame();
  const en::Vector3 decayed = car->_barrierImpactVector;
  car->GetBarrierImpact({0, 0, 1}, 0.85f);
  EXPECT_NEAR(car->Speed(), 17.0f, 1e-4);
  ExpectVec(car->_barrierImpactVector, decayed, "no second impulse");
  for (int i = 0; i < 12; ++i) run.Frame();
  // Ignored as well, because the second hit restarted the window although it had no effect itself.
  // Were the window counted from the first hit, this one would cost speed.
  car->GetBarrierImpact({0, 0, 1}, 0.85f);
  EXPECT_NEAR(car->Speed(), 17.0f, 1e-4) << "0.4 s after the first, but 0.2 s after the second";
  (void)before;
}

// Where the other car stands and what both are left with. The factors apply to 20 m/s, the pushes
// are in world axes, and shake is the last value passed to the camera hook.
struct SideCase {
  const char* what;
  en::Vector3 otherPos;
  float otherYaw;
  float ownFactor;
  en::Vector3 ownPush;
  float otherFactor;
  en::Vector3 otherPush;
  bool shake;
};

TEST(CarContactsTest, SideContactsBetweenTwoCarsPushThemApart) {
  // Running into the car ahead leaves the own car 20 x 0.8075 = 16.15 m/s and speeds the other up
  // to 22.61. Hitting a crossing car leaves just 2 m/s and is the one case that shakes the camera.
  // The oncoming and alongside cases cost both cars the same.
  const SideCase cases[] = {
      {"runs into the car ahead", {0.5f, kY, 4.2f}, 0, 0.85f * 0.95f, {-20, 0, 0}, 0.85f * 1.33f, {20, 0, 0}, false},
      {"hits a crossing car", {0, kY, 3.5f}, 90, 0.1f, {0, 0, 0}, 1.05f * 0.85f, {0, 0, 35}, true},
      {"meets an oncoming car", {0, kY, 4.2f}, 180, 0.95f, {0, 0, 0}, 0.95f, {0, 0, 0}, false},
      {"rubs a car alongside", {1.85f, kY, 0}, 0, 0.85f, {-10, 0, 0}, 0.85f, {10, 0, 0}, false},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.what);
    CarRun run(false);
    std::vector<bool> shakes;
    run.context->setCameraShake = [&](bool s) { shakes.push_back(s); };
    CarController* own = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
    // Waits 100 m away while both cars settle. Teleporting it after the speeds are set makes the
    // first contact fall in the one frame that is checked.
    CarController* other = run.Spawn("Rival", "RemotePlayer", {100, kY, 0}, c.otherYaw, 1);
    for (int i = 0; i < 30; ++i) run.Frame();
    own->SetSpeed(20.0f);
    other->SetSpeed(20.0f);
    Teleport(other, c.otherPos);
    run.Frame();
    EXPECT_NEAR(own->Speed(), 20.0f * c.ownFactor, 1e-3);
    EXPECT_NEAR(other->Speed(), 20.0f * c.otherFactor, 1e-3);
    ExpectVec(own->_impactForceVectorSum, c.ownPush, "own push");
    ExpectVec(other->_impactForceVectorSum, c.otherPush, "other push");
    ASSERT_FALSE(shakes.empty());
    EXPECT_EQ(shakes.back(), c.shake);
  }
}

TEST(CarContactsTest, ACarThatDoesNotDriveItsCopyIgnoresContacts) {
  CarRun run(false);
  CarController* own = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  // A copy without a network object of its own: no rules run for it.
  en::GameObject* bare = en::Object::Instantiate(en::Resources::LoadPrefab("NorvanPrefabs/CarVariants/Car Coupe"),
                                                 {100, kY, 0}, en::Quaternion::identity());
  TagTree(bare->GetTransform(), "RemotePlayer");
  auto* copy = bare->GetComponent<CarController>();
  for (int i = 0; i < 30; ++i) run.Frame();
  own->SetSpeed(20.0f);
  copy->SetSpeed(20.0f);
  Teleport(copy, {1.85f, kY, 0});
  run.Frame();
  // The driven car reacts as usual, losing 15 % of its 20 m/s, which proves that the contact took
  // place and that the copy ignored it.
  EXPECT_NEAR(own->Speed(), 17.0f, 1e-3);
  EXPECT_EQ(copy->Speed(), 20.0f);
}

TEST(CarContactsTest, ABarrierHitHeadOnStopsTheCarAndAGlancingOnePushesItBack) {
  for (bool inDriftWindow : {false, true}) {
    SCOPED_TRACE(inDriftWindow ? "glancing" : "head-on");
    CarRun run(false);
    bool shake = false;
    run.context->setCameraShake = [&](bool s) { shake = s; };
    CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
    for (int i = 0; i < 30; ++i) run.Frame();
    car->SetSpeed(20.0f);
    // This value alone decides between the two outcomes: above zero the barrier counts as touched
    // in a drift and the hit is glancing, below zero it is head-on.
    car->DriftForSideDetection = inDriftWindow ? 0.5f : -1.0f;
    en::GameObject* barrier = en::GameObject::Create("Barrier");
    barrier->SetTag("Dynamic");
    barrier->GetTransform()->SetPosition({0, kY + 0.5f, 3.0f});
    barrier->AddComponent<BoxCollider>()->SetSize({0.5f, 1, 3});
    // Without gravity the barrier stays at its height until the car touches it.
    barrier->AddComponent<platform::physics::Rigidbody>()->SetUseGravity(false);
    // A weak reference lets the test see the barrier destroyed; the plain pointer must not be used
    // once that may have happened.
    en::WeakRef<en::GameObject> prop(barrier);
    run.Frame();
    if (inDriftWindow) {
      EXPECT_NEAR(car->Speed(), 17.0f, 1e-3);
      ExpectVec(car->_barrierImpactVector, {-45, 0, 0}, "pushed along the barrier's -right");
      EXPECT_FALSE(shake);
    } else {
      EXPECT_EQ(car->Speed(), 0.0f);
      EXPECT_EQ(car->_acceleration, 0.0f);
      EXPECT_EQ(car->_driftK, 0.0f);
      ExpectVec(car->_barrierImpactVector, {-17, 0, -17}, "back and away from the turn side");
      EXPECT_TRUE(shake);
      // 32 frames are 0.53 s, just past the half second for which a head-on hit takes the
      // acceleration away.
      for (int i = 0; i < 32; ++i) run.Frame();
      EXPECT_EQ(car->_acceleration, 8.0f) << "acceleration back 0.5 s later";
    }
    EXPECT_FALSE(barrier->GetComponent<BoxCollider>()->Enabled()) << "knocked away";
    // 65 frames are a little over the second after which the knocked-away barrier is destroyed.
    for (int i = 0; i < 65; ++i) run.Frame();
    EXPECT_FALSE(prop.IsAlive()) << "gone 1 s later";
  }
}

TEST(CarContactsTest, ConesAndRoadBarriersSlowTheCar) {
  struct Case {
    const char* name;
    float factor;
  };
  // The kind of prop is told by its name. A name holding both words costs 10 % like a cone, not 35
  // % like a barrier, and a name with neither costs nothing: 20 m/s becomes 18, 13, 18 and 20.
  const Case cases[] = {{"RoadCone", 0.9f}, {"RoadBarrier", 0.65f}, {"RoadCone RoadBarrier", 0.9f}, {"Bench", 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarRun run(false);
    CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
    for (int i = 0; i < 30; ++i) run.Frame();
    car->SetSpeed(20.0f);
    en::GameObject* prop = en::GameObject::Create(c.name);
    prop->SetTag("Dynamic");
    prop->GetTransform()->SetPosition({0, kY + 0.5f, 2.5f});
    prop->AddComponent<BoxCollider>()->SetSize({0.5f, 0.8f, 0.5f});
    prop->AddComponent<platform::physics::Rigidbody>()->SetUseGravity(false);
    run.Frame();
    EXPECT_NEAR(car->Speed(), 20.0f * c.factor, 1e-3);
  }
}

// ---- boost pads

TEST(CarContactsTest, ABoostPadMultipliesSpeedBy155UpTo45) {
  // counted tells whether the camera pulse and the boost cooldown are expected. They belong to the
  // local player, though bots and remote cars get the speed as well.
  struct Case {
    const char* tag;
    float speed;
    float expected;
    bool counted;
  };
  // 20 x 1.55 is 31. 40 x 1.55 would be 62 and is held at 45, and a bot already at 50 comes down
  // to 45. An untagged object gets nothing.
  const Case cases[] = {{"LocalPlayer", 20, 31, true},
                        {"LocalPlayer", 40, 45, true},
                        {"Bot", 50, 45, false},
                        {"RemotePlayer", 20, 31, false},
                        {"Untagged", 20, 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.speed));
    CarRun run(false);
    int pulses = 0;
    run.context->requestCameraBoost = [&] { ++pulses; };
    CarController* car = run.Spawn("Player", c.tag, {0, kY, 0});
    TriggerBox("BoostPad", {0, kY, 10}, {4, 1, 4})->AddComponent<race::Acceleration>();
    run.Frame();
    car->SetSpeed(c.speed);
    Teleport(car, {0, kY, 8});
    run.Frame();
    EXPECT_NEAR(car->Speed(), c.expected, 1e-3) << "once, for the front trigger only";
    // The effect is played when the "Boost" call comes back, which takes one more frame than the
    // change of speed.
    run.Frame();
    const bool boosted = c.expected != c.speed;
    EXPECT_EQ(car->_boostFx->PlayCount(), boosted ? 1 : 0) << "the \"Boost\" call came back";
    EXPECT_EQ(pulses, c.counted ? 1 : 0);
    EXPECT_EQ(car->_boostCd > 0.0f, c.counted);
  }
}

// ---- fall-off areas and respawns

TEST(CarContactsTest, AFallOffAreaStartsOneFallAndOneRespawnPastTheCorner) {
  CarRun run;
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 2});
  run.StartRace();
  run.Frame();
  car->SetSpeed(20.0f);
  for (int i = 0; i < 60 && !car->IsCarFallingDown; ++i) run.Frame();
  ASSERT_TRUE(car->IsCarFallingDown) << "the road's north edge";
  // Falling hands the car over to physics: gravity is on, and of the rotations just the one about
  // X stays free, so the car can tip over but not spin or roll.
  platform::physics::Rigidbody* body = car->_rigidbody.Get();
  EXPECT_TRUE(body->UseGravity());
  EXPECT_EQ(body->Constraints(), RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ);
  EXPECT_FALSE(car->_anim->Enabled());
  ExpectVec(car->DirectionToFall, {0, 0, 1}, "the area's forward");
  EXPECT_FALSE(car->_skidTrails[0].emitting);
  run.Frame();
  // Taken one frame after the fall starts; the 0.35 s until the respawn are measured from here,
  // give or take 0.02 s.
  const float fellAt = en::Time::ScaledTime();
  EXPECT_TRUE(car->RespawnPending()) << "its own call came back";
  EXPECT_TRUE(car->IsInputBlocked);
  // Every client sends the call: later ones are ignored.
  auto* view = car->GetComponent<rt::NetworkView>();
  // Two extra calls stand for those of other clients. If they were obeyed, the car would be put
  // back again or the fall counted more than once.
  view->RPC("Respawn", rt::RpcTarget::AllViaServer);
  view->RPC("Respawn", rt::RpcTarget::AllViaServer);
  bool blocked = true;
  while (car->IsCarFallingDown && en::Time::ScaledTime() - fellAt < 1.0f) run.Frame();
  EXPECT_FALSE(car->IsCarFallingDown);
  EXPECT_NEAR(en::Time::ScaledTime() - fellAt, 0.35f, 0.02f);
  ExpectNear(car->GetTransform()->Position(), -12.0f, -1.5f, "past the first corner");
  EXPECT_FLOAT_EQ(car->GetTransform()->EulerAngles().y, 270.0f);
  EXPECT_EQ(car->Turn, Turn::Right);
  EXPECT_FALSE(body->UseGravity());
  EXPECT_EQ(car->Speed(), 0.0f);
  // At the respawn the car is in place but its body is hidden and its input blocked; both come
  // back within the two seconds run below.
  EXPECT_FALSE(car->GetTransform()->GetChild(0)->GetGameObject()->ActiveSelf()) << "the body comes back later";
  for (int i = 0; i < 120; ++i) {
    run.Frame();
    blocked = blocked && car->IsInputBlocked;
  }
  EXPECT_TRUE(car->GetTransform()->GetChild(0)->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(car->IsInputBlocked);
  EXPECT_EQ(car->_fallCount, 1);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("tutorFalls", 0), 1);
}

// A falling car that touches another fall-off area keeps the fall it has.
TEST(CarContactsTest, AFallingCarIgnoresAFurtherFallOffArea) {
  CarRun run;
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 2});
  run.StartRace();
  run.Frame();
  car->SetSpeed(20.0f);
  for (int i = 0; i < 60 && !car->IsCarFallingDown; ++i) run.Frame();
  ASSERT_TRUE(car->IsCarFallingDown) << "the road's north edge";
  ExpectVec(car->DirectionToFall, {0, 0, 1}, "the north strip's forward");
  // Into the east strip, whose forward is +x, while still falling.
  Teleport(car, {10.5f, car->_rigidbody->Position().y, 0});
  run.Frame();
  ASSERT_TRUE(car->IsCarFallingDown);
  ExpectVec(car->DirectionToFall, {0, 0, 1}, "still the first area's");
  // 40 frames are 0.67 s, enough for the first fall's respawn, so a second one started by the east
  // strip would show in the count.
  for (int i = 0; i < 40; ++i) run.Frame();
  EXPECT_FALSE(car->IsCarFallingDown);
  EXPECT_EQ(car->_fallCount, 1) << "one fall, one respawn";
}

TEST(CarContactsTest, AFallRightAfterABoostIsNotCounted) {
  CarRun run;
  int falls = 0;
  run.context->addUserFall = [&] { ++falls; };
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 2});
  run.StartRace();
  run.Frame();
  car->SetSpeed(20.0f);
  // Marks a boost as just taken. The fall that follows still puts the car back but reaches neither
  // the car's own count nor the addUserFall hook.
  car->TryIncrementBoost();
  for (int i = 0; i < 40; ++i) run.Frame();
  EXPECT_EQ(car->_fallCount, 0);
  EXPECT_EQ(falls, 0);
  EXPECT_FALSE(car->IsCarFallingDown) << "put back all the same";
}

TEST(CarContactsTest, AScriptedBotWithADriftBanStaysFallen) {
  CarRun run;
  CarController* bot = run.Spawn("Bot1", "Bot", {0, kY, 2}, 0, 3, true);
  run.StartRace();
  run.Frame();
  bot->_driftBan = true;
  bot->SetSpeed(20.0f);
  // 1.5 s, more than four times the usual wait before a respawn, so a bot still falling here is
  // one that is not put back.
  for (int i = 0; i < 90; ++i) run.Frame();
  EXPECT_TRUE(bot->IsCarFallingDown);
  EXPECT_EQ(CarController::_tutorialBotDeadCount(), 1);
}

// A car that leaves a finish block's road, before its line or past it at
// the far end, falls there, is put back on the last corner's exit and
// finishes from there.
TEST(CarContactsTest, OffAFinishBlocksRoadACarFallsAndFinishesFromTheLastCorner) {
  struct Track {
    const char* finish;
    race::LevelGenerationRoot description;
  };
  const Track tracks[] = {
      {"FinishBlockEW", TutorialRoot()},
      {"FinishBlockNS", RootOf(R"({"trackNodes": [{"width": [3], "mods": ["CornerA"]}, {"width": [3], "mods": ["CornerA"]},
        {"width": [3], "mods": ["CornerA"]}, {"width": [3], "mods": ["PreFinish"], "expData": {"state": false}}]})")},
  };
  // across is positive to the right of the travel, and a heading of -1 points left, so the first
  // two ways drive straight off a side. The third starts 60 m along, beyond the line, and goes on
  // forwards.
  struct Way {
    const char* what;
    float along, across;  // metres from the block's entry
    int heading;          // quarter turns from the travel, to the right
  };
  const Way ways[] = {{"off its left side", 5, -3, -1}, {"off its right side", 5, 3, 1}, {"past its far end", 60, 0, 0}};
  for (const Track& track : tracks)
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(track.finish) + ", " + way.what);
      CarRun run(true, 99, track.description);
      race::LevelGenerator& gen = run.track->Generator();
      const auto& blocks = gen.LaidOutBlocks;
      ASSERT_EQ(blocks.back()->GetGameObject()->Name(), track.finish);
      en::Transform* finish = blocks.back()->GetTransform();
      // The travel direction is taken from the block itself, from its entry to its finish line, so
      // the same three ways fit both finish blocks. Height is dropped before normalising to keep
      // it level.
      en::Vector3 travel = finish->Find("FinishLine")->Position() - finish->Position();
      travel.y = 0;
      travel = travel.Normalized();
      // A quarter turn clockwise seen from above: travel north, (0, 0, 1), gives east, (1, 0, 0).
      const en::Vector3 right{travel.z, 0, -travel.x};
      const en::Vector3 at = finish->Position() + travel * way.along + right * way.across;
      const en::Vector3 heading = way.heading == 0 ? travel : right * static_cast<float>(way.heading);
      // Yaw is counted from north, so x comes first in atan2. West gives -90, and adding 360
      // before fmod brings it to 270. Rounding later removes the float error.
      const float yaw = std::fmod(std::atan2(heading.x, heading.z) * 180.0f / 3.14159265f + 360.0f, 360.0f);
      CarController* car = run.Spawn("Player", "LocalPlayer", {at.x, kY, at.z}, std::round(yaw));
      run.StartRace();
      run.Frame();
      // The car starts on the finish block without having driven the corners, so the block it
      // should return to is set by hand.
      car->_blockToRespawn = blocks[blocks.size() - 3];
      car->SetSpeed(15.0f);
      for (int i = 0; i < 120 && !car->IsCarFallingDown; ++i) run.Frame();
      ASSERT_TRUE(car->IsCarFallingDown);
      EXPECT_FALSE(car->CarHasFinished());
      // Up to 15 s for the respawn and the drive from the last corner to the line.
      for (int i = 0; i < 60 * 15 && !car->CarHasFinished(); ++i) run.Frame();
      EXPECT_TRUE(car->CarHasFinished());
      EXPECT_EQ(car->_fallCount, 1);
    }
}

// ---- the finish line

TEST(CarContactsTest, TheFinishLineMarksAnyTouchAndAnnouncesTheFront) {
  struct Case {
    const char* tag;
    const char* name;
    bool localFinish;  // raised here (the offline client is the master)
  };
  const Case cases[] = {{"LocalPlayer", "Player", true}, {"Bot", "Bot 1", true}, {"RemotePlayer", "Rival", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    CarRun run(false);
    CarController* car = run.Spawn(c.name, c.tag, {0, kY, 0}, 0, 0, std::string(c.tag) == "Bot");
    // The box spans x from -2.05 to -1.05, so it touches the car's left side but not its front.
    // That is enough to mark the car as finished, but nothing is announced yet.
    auto* line = TriggerBox("FinishLine", {-1.55f, kY + 2, 0}, {1, 5, 2})->AddComponent<race::FinishLine>();
    (void)line;
    run.Frame();
    run.Frame();
    EXPECT_TRUE(car->CarHasFinished()) << "its left side touched the line";
    EXPECT_TRUE(run.finished.empty());
    // Moves the car so that its front runs into the line. Now the finish is announced, and the
    // list must hold the name exactly once.
    Teleport(car, {-1.55f, kY, -2.0f});
    run.Frame();
    EXPECT_EQ(run.finished, std::vector<std::string>{c.name});
    if (c.localFinish) {
      ASSERT_EQ(run.localFinishes.size(), 1u);
      EXPECT_EQ(run.localFinishes[0].first, "Body");
      EXPECT_EQ(run.localFinishes[0].second, car->TrelkPlayerId);
    } else {
      EXPECT_TRUE(run.localFinishes.empty());
    }
    // Once announced, the car is out of the race: its top speed is zero and its collider is off,
    // so later cars cannot run into it.
    EXPECT_TRUE(car->IsGameFinished);
    EXPECT_EQ(car->_maxSpeed, 0.0f);
    EXPECT_FALSE(car->GetComponent<BoxCollider>()->Enabled());
  }
}

}  // namespace
}  // namespace race_test
