/*
 * Feeds an engine frames of chosen length and checks what it makes of them: scaled and unscaled
 * time, the number of fixed steps, and the order of phase callbacks. The fixture's component
 * counts its FixedUpdate and Update calls, which the tests compare with the time fed in. Time's
 * settings belong to the engine, so each test starts from the defaults of its own driver.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using test_support::EngineDriver;

class FixedCounter : public Component {
 public:
  int fixed = 0;
  int updates = 0;
  // Starts at a value no step can have, so a FixedUpdate that never ran differs from a step of 0.
  float fixedDelta = -1.0f;

 protected:
  void FixedUpdate() override {
    ++fixed;
    fixedDelta = Time::DeltaTime();
  }
  void Update() override { ++updates; }
};

class FrameTimeTest : public ::testing::Test {
 protected:
  // Must stay above counter: members are initialised in order of declaration, and the object has
  // to be created in this driver's engine.
  EngineDriver driver;
  FixedCounter* counter = GameObject::Create("C")->AddComponent<FixedCounter>();
};

TEST_F(FrameTimeTest, FixedStepsComeFromTheAccumulator) {
  Time::SetFixedDeltaTime(0.02f);
  driver.Frame(0.05);  // 2 steps, 0.01 left over
  EXPECT_EQ(counter->fixed, 2);
  EXPECT_FLOAT_EQ(counter->fixedDelta, 0.02f) << "DeltaTime reads the fixed step inside FixedUpdate";
  driver.Frame(0.01);  // 0.02 accumulated: one more
  EXPECT_EQ(counter->fixed, 3);
  // The 0.06 s so far went into three steps of 0.02, and 0.005 is too little for a fourth.
  driver.Frame(0.005);
  EXPECT_EQ(counter->fixed, 3);
  EXPECT_EQ(counter->updates, 3) << "one Update per frame whatever the fixed steps";
}

TEST_F(FrameTimeTest, DefaultStepIsOneSixtiethAndMatchesSixtyFramesASecond) {
  EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 1.0f / 60.0f);
  driver.Frames(60, 1.0 / 60.0);
  EXPECT_EQ(counter->fixed, 60);
}

TEST_F(FrameTimeTest, ZeroFixedStepRunsNoFixedUpdatesAndDoesNotHang) {
  // The tutorial sets the step to time scale / 60 with the scale at 0.
  Time::SetTimeScale(0.0f);
  Time::SetFixedDeltaTime(Time::TimeScale() / 60.0f);
  EXPECT_EQ(Time::FixedDeltaTime(), 0.0f);
  driver.Frames(10, 0.1);
  EXPECT_EQ(counter->fixed, 0);
  EXPECT_EQ(counter->updates, 10);

  // Time runs again but the step is still zero.
  Time::SetTimeScale(1.0f);
  driver.Frames(10, 0.1);
  EXPECT_EQ(counter->fixed, 0);

  // Back to a positive step: fixed updates resume, with no burst for the
  // time spent at zero.
  Time::SetFixedDeltaTime(0.05f);
  // 0.1 / 0.05 = 2 steps. Had the ten running frames at a zero step been saved up, their 1.0 s
  // would add 20 more.
  driver.Frame(0.1);
  EXPECT_EQ(counter->fixed, 2);
}

TEST_F(FrameTimeTest, NegativeAndNanSettingsAreHarmless) {
  Time::SetFixedDeltaTime(-1.0f);
  Time::SetTimeScale(std::numeric_limits<float>::quiet_NaN());
  driver.Frames(3, 0.1);
  EXPECT_EQ(counter->fixed, 0);
  // A NaN scale ends up as 0, so time stands still instead of later sums turning into NaN.
  EXPECT_EQ(Time::TimeScale(), 0.0f);
  EXPECT_EQ(Time::DeltaTime(), 0.0f);
}

TEST_F(FrameTimeTest, ScaledAndUnscaledTimeFollowTheScale) {
  driver.Frame(0.5);
  Time::SetTimeScale(0.5f);
  driver.Frame(1.0);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.5f);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 1.0f);
  // 0.5 s at scale 1 plus 1.0 s at scale 0.5 makes 1.0, against 1.5 unscaled.
  EXPECT_FLOAT_EQ(Time::ScaledTime(), 1.0f);
  EXPECT_FLOAT_EQ(Time::UnscaledTime(), 1.5f);
  EXPECT_FLOAT_EQ(Time::RealtimeSinceStartup(), 1.5f);
  driver.Clock().Advance(0.25);
  EXPECT_FLOAT_EQ(Time::RealtimeSinceStartup(), 1.75f) << "real time is read live from the clock";
  EXPECT_EQ(Time::FrameCount(), 2);
  Time::SetTimeScale(500.0f);
  EXPECT_EQ(Time::TimeScale(), 100.0f);
}

TEST_F(FrameTimeTest, MaximumDeltaTimeCapsALongFrame) {
  Time::SetMaximumDeltaTime(0.1f);
  Time::SetFixedDeltaTime(0.02f);
  driver.Frame(10.0);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.1f);
  // The capped 0.1 s holds 5 steps of 0.02, and the bound of 6 leaves room for rounding. Uncapped,
  // 10 s would give about 500.
  EXPECT_LE(counter->fixed, 6);
}

TEST_F(FrameTimeTest, PhaseCallbacksRunAtTheirPointInTheFrame) {
  std::vector<std::string> order;
  auto& e = driver.Engine();
  // Registered before the FrameStart callback, so the expected order cannot come from the order of
  // registration.
  int a = e.AddPhaseCallback(FramePhase::AfterFixedStep, [&] { order.push_back("fixed"); });
  e.AddPhaseCallback(FramePhase::FrameStart, [&] { order.push_back("start"); });
  e.AddPhaseCallback(FramePhase::AfterUpdate, [&] { order.push_back("update"); });
  e.AddPhaseCallback(FramePhase::AfterLateUpdate, [&] { order.push_back("late"); });
  e.AddPhaseCallback(FramePhase::FrameEnd, [&] { order.push_back("end"); });
  driver.Frame(1.0 / 60.0);
  EXPECT_EQ(order, (std::vector<std::string>{"start", "fixed", "update", "late", "end"}));
  // The next frame is long enough for a fixed step again, so "fixed" is absent because of the
  // removal and not for want of a step.
  e.RemovePhaseCallback(a);
  order.clear();
  driver.Frame(1.0 / 60.0);
  EXPECT_EQ(order, (std::vector<std::string>{"start", "update", "late", "end"}));
}

}  // namespace
}  // namespace platform::engine
