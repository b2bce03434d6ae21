/*
 * Checks the parts of the race camera one at a time: the anchor that rides with the car, the
 * camera that trails a target, the boost pulse and the shake. Each engine test builds its
 * component by hand, sets its fields, and then steps simulated time with the driver before it
 * reads the result. Race events arrive over the static EventController, which the tests share, so
 * the fixture empties it after each one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/random.h"
#include "platform/render/camera.h"
#include "platform/render/render_settings.h"
#include "race/camera_anchor.h"
#include "race/camera_boost_effect.h"
#include "race/camera_follow.h"
#include "race/camera_shaker.h"
#include "support/engine_driver.h"

namespace {

using platform::engine::Color;
using platform::engine::GameObject;
using platform::engine::Transform;
using platform::engine::Vector3;

// The destructor's body runs before the members are destroyed, so the listeners are dropped while
// the driver still exists.
struct CameraFixture : ::testing::Test {
  ~CameraFixture() override { core::EventController::RemoveAll(); }
  Transform* Point(const char* name, Vector3 at) {
    auto* go = GameObject::Create(name);
    go->GetTransform()->SetPosition(at);
    return go->GetTransform();
  }
  test_support::EngineDriver driver;
};

TEST_F(CameraFixture, TheAnchorFollowsTheCarOnTheGroundAndTurnsTowardsEachBlocksTarget) {
  auto* anchor = GameObject::Create("CameraAnchor")->AddComponent<race::CameraAnchor>();
  // The anchor's height differs from the car's 0.5, so the checks below can tell that it takes
  // over x and z but keeps its own y.
  anchor->GetTransform()->SetPosition({0, 3.52f, 0});
  Transform* car = Point("Car", {1, 0.5f, -60});
  anchor->Car = car;
  anchor->_lookTarget = Point("First", {-36, 3.52f, 36});
  Transform* second = Point("Second", {-36, 3.52f, -36});
  Transform* finish = Point("Finish", {-200, 3.52f, 0});
  anchor->EnqueueLookTarget(second);
  driver.RunFor(3.0);
  EXPECT_FLOAT_EQ(anchor->GetTransform()->Position().x, 1.0f);
  EXPECT_FLOAT_EQ(anchor->GetTransform()->Position().y, 3.52f) << "its own height";
  EXPECT_FLOAT_EQ(anchor->GetTransform()->Position().z, -60.0f);
  // From (1, 3.52, -60) this is the direction of (-37, 0, 96). A dot product above 0.999 allows an
  // error of about 2.5 degrees.
  const Vector3 toFirst = (Vector3{-36, 3.52f, 36} - anchor->GetTransform()->Position()).Normalized();
  EXPECT_GT(Vector3::Dot(anchor->GetTransform()->Forward(), toFirst), 0.999f) << "turned to its target";
  EXPECT_EQ(anchor->_lookTarget.Get()->GetGameObject()->Name(), "First") << "no block entered yet";
  anchor->CanSwitchLookTarget = true;
  driver.Frame();
  EXPECT_EQ(anchor->_lookTarget.Get(), second);
  // The switch uses up the permission, so one block entered moves the camera on by one target
  // only.
  EXPECT_FALSE(anchor->CanSwitchLookTarget);
  anchor->CanSwitchLookTarget = true;
  driver.Frame();
  EXPECT_EQ(anchor->_lookTarget.Get(), second) << "an empty queue keeps the current target";
  // The local finish (user id 0 offline) moves on to the finish target.
  anchor->EnqueueLookTarget(finish);
  // No frame runs between queueing the finish target and these events, so the target can change
  // only through LocalFinish and not through the flag set above.
  core::EventController::Invoke(core::EventMessage::LocalFinish, std::string("Ann"), 7);
  EXPECT_EQ(anchor->_lookTarget.Get(), second) << "another player's finish";
  core::EventController::Invoke(core::EventMessage::LocalFinish, std::string("Ann"), 0);
  EXPECT_EQ(anchor->_lookTarget.Get(), finish);
}

TEST_F(CameraFixture, TheFollowCameraWaitsForTheStartBlendsInAndFreezesDuringAFall) {
  Transform* target = Point("Target", {0, 3.52f, 0});
  auto* follow = GameObject::Create("Camera")->AddComponent<race::CameraFollow>();
  follow->GetTransform()->SetPosition({0, 30, -40});
  follow->_target = target;
  // These offsets give the resting place checked later: 3.52 + 10 = 13.52 in height, and 0 - 16 =
  // -16 along z behind a target that has not been turned.
  follow->_distanceAway = 16;
  follow->_distanceUp = 10;
  driver.RunFor(2.0);
  EXPECT_FLOAT_EQ(follow->GetTransform()->Position().z, -40.0f) << "still until the countdown ends";
  EXPECT_FLOAT_EQ(follow->_K, 0.0f);
  core::EventController::Invoke(core::EventMessage::GameStateChange, true);
  driver.RunFor(1.0);
  EXPECT_NEAR(follow->_K, 0.5f, 0.02f);
  // Brings the time since the start to 2.1 s, just past the 2 s blend.
  driver.RunFor(1.1);
  EXPECT_FLOAT_EQ(follow->_K, 1.0f) << "full follow rate 2 s after the start";
  driver.RunFor(6.0);
  const Vector3 p = follow->GetTransform()->Position();
  EXPECT_NEAR(p.y, 13.52f, 0.3f);
  EXPECT_NEAR(p.z, -16.0f, 0.3f);
  // A fall freezes position and rotation until the respawn.
  core::EventController::Invoke(core::EventMessage::CameraState, true);
  // Moves the target far away, so a camera that still followed it would visibly leave p during the
  // next second.
  target->SetPosition({-40, 3.52f, 30});
  const auto rot = follow->GetTransform()->Rotation();
  driver.RunFor(1.0);
  EXPECT_TRUE(follow->GetTransform()->Position().Equals(p));
  EXPECT_TRUE(follow->GetTransform()->Rotation().Equals(rot));
  core::EventController::Invoke(core::EventMessage::CameraState, false);
  driver.RunFor(1.0);
  EXPECT_LT(follow->GetTransform()->Position().x, -10.0f) << "chasing again";
}

TEST(CameraVectors, SlerpTurnsTheDirectionAndInterpolatesTheLength) {
  // Halfway between lengths 10 and 20 is 15, and halfway between the x and z axes is 45 degrees,
  // so x and z are both about 10.6.
  const Vector3 v = race::CameraFollow::SlerpVectors({10, 0, 0}, {0, 0, 20}, 0.5f);
  EXPECT_NEAR(v.Magnitude(), 15.0f, 1e-4f);
  EXPECT_NEAR(v.x, v.z, 1e-4f);
  // At the end of the range the result may differ from the second vector by rounding, hence the
  // second comparison by distance.
  EXPECT_TRUE(race::CameraFollow::SlerpVectors({1, 2, 3}, {4, 5, 6}, 1.0f).Equals({4, 5, 6}) ||
              (race::CameraFollow::SlerpVectors({1, 2, 3}, {4, 5, 6}, 1.0f) - Vector3{4, 5, 6}).Magnitude() < 1e-4f);
  // A zero vector has no direction to turn from. The result must still point along the other
  // vector, with a quarter of its length: 4 * 0.25 = 1.
  EXPECT_NEAR(race::CameraFollow::SlerpVectors({0, 0, 0}, {0, 0, 4}, 0.25f).z, 1.0f, 1e-6f);
}

// Adds a camera with a boost effect that rests at blue and 60 and pulses to red and 80. The base
// class is constructed first, so the driver is ready here, and the closing frame lets the effect
// apply its resting state before a test begins.
struct BoostFixture : CameraFixture {
  BoostFixture() {
    auto* go = GameObject::Create("CustomizableCamera");
    camera = go->AddComponent<platform::render::Camera>();
    boost = go->AddComponent<race::CameraBoostEffect>();
    boost->startFow = 60;
    boost->finishFow = 80;
    boost->SetSettings(Color(0, 0, 1), Color(1, 0, 0));
    driver.Frame();
  }
  platform::render::Camera* camera = nullptr;
  race::CameraBoostEffect* boost = nullptr;
};

TEST_F(BoostFixture, ABoostPulsesColourAndFieldOfViewOutAndBack) {
  EXPECT_FLOAT_EQ(platform::render::RenderSettings::Current().fogStartDistance, 50.0f) << "the default fog when none is set";
  EXPECT_FLOAT_EQ(platform::render::RenderSettings::Current().fogEndDistance, 150.0f);
  EXPECT_FLOAT_EQ(camera->backgroundColor.b, 1.0f);
  boost->cast = true;
  driver.RunFor(0.5);
  // The flag is a request that the effect clears once it has taken it up.
  EXPECT_FALSE(boost->cast);
  EXPECT_NEAR(camera->backgroundColor.r, 1.0f, 0.02f) << "at the boost colour after 0.5 s";
  EXPECT_NEAR(camera->fieldOfView, 80.0f, 0.3f);
  EXPECT_NEAR(platform::render::RenderSettings::Current().fogColor.r, camera->backgroundColor.r, 0.05f) << "the fog takes the colour";
  // 0.5 + 1.55 = 2.05 s, just past the end of the 2 s pulse.
  driver.RunFor(1.55);
  EXPECT_NEAR(camera->backgroundColor.b, 1.0f, 1e-4f) << "back after 2 s";
  EXPECT_NEAR(camera->fieldOfView, 60.0f, 1e-3f);
  EXPECT_TRUE(boost->shouldCast);
}

TEST_F(BoostFixture, ASecondBoostRestartsThePulseFromWhereTheFirstHadGot) {
  boost->cast = true;
  // The pulse peaks at 0.5 s and ends at 2 s, so at 1 s the red is partway down. The two asserts
  // below make sure of that, since at either end a restart could not be told from a jump.
  driver.RunFor(1.0);  // on the way back
  const float red = camera->backgroundColor.r;
  ASSERT_GT(red, 0.3f);
  ASSERT_LT(red, 0.95f);
  boost->cast = true;
  driver.Frame();
  EXPECT_NEAR(camera->backgroundColor.r, red, 0.05f) << "no jump: it tweens from the colour reached";
  driver.RunFor(0.5);
  EXPECT_NEAR(camera->backgroundColor.r, 1.0f, 0.02f) << "out again to the boost colour";
  driver.RunFor(1.6);
  EXPECT_NEAR(camera->backgroundColor.r, 0.0f, 1e-4f);
}

TEST_F(CameraFixture, TheShakerJittersForAboutASecondUnlessAContactEndsIt) {
  // A fixed seed makes the jitter the same on every run.
  platform::engine::Random::InitState(4);
  auto* go = GameObject::Create("Camera");
  // Set before the shaker is added, as this is the position it must return to when a shake runs
  // out.
  go->GetTransform()->SetLocalPosition({0, 2, -5});
  auto* shaker = go->AddComponent<race::CameraShaker>();
  driver.Frame();
  shaker->shouldShake = true;
  driver.RunFor(0.5);
  const Vector3 jittered = go->GetTransform()->LocalPosition();
  EXPECT_GT((jittered - Vector3{0, 2, -5}).Magnitude(), 0.0f);
  EXPECT_LE((jittered - Vector3{0, 2, -5}).Magnitude(), 0.7f + 1e-4f);
  // A contact without a shake writes the flag off: the jitter stops where it is.
  shaker->shouldShake = false;
  driver.RunFor(0.3);
  EXPECT_TRUE(go->GetTransform()->LocalPosition().Equals(jittered));
  // The next shake uses up the rest of the duration, then resets the camera.
  shaker->shouldShake = true;
  // With the 0.5 s already shaken this makes 1.1 s, more than the duration of 1 s, so the shake
  // ends within this run.
  driver.RunFor(0.6);
  EXPECT_FALSE(shaker->shouldShake);
  EXPECT_TRUE(go->GetTransform()->LocalPosition().Equals({0, 2, -5}));
  // The duration is full again, ready for the next shake.
  EXPECT_FLOAT_EQ(shaker->duration, 1.0f);
}

}  // namespace
