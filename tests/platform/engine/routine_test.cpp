/*
 * Checks coroutines that a component starts and the engine's frames resume. StartCoroutine runs
 * the body up to its first wait, and later frames continue it once that wait is over, so step
 * counts include one for the start call. The tests go through the kinds of wait, nesting, pausing
 * and stopping, then what happens when the host is disabled, deactivated or destroyed, or when a
 * body throws. A handle separates a routine that ran to its end from one that was cut short.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using ::testing::ElementsAre;
using test_support::EngineDriver;

class Host : public Component {};

class RoutineTest : public ::testing::Test {
 protected:
  EngineDriver driver;
  // Relies on driver being declared first, since the host object is created while the members are
  // initialised and needs a running engine.
  Host* host = GameObject::Create("Host")->AddComponent<Host>();
  std::vector<std::string> log;
};

TEST_F(RoutineTest, FirstStepRunsInsideTheStartCall) {
  // The lambda captures nothing and takes its data as parameters. Parameters are kept in the
  // coroutine's own frame, whereas captures stay in the lambda object, which would then have to
  // outlive the routine.
  auto body = [](std::vector<std::string>& out) -> Routine {
    out.push_back("first");
    co_await NextFrame{};
    out.push_back("second");
  };
  RoutineHandle h = host->StartCoroutine(body(log));
  EXPECT_THAT(log, ElementsAre("first"));
  EXPECT_TRUE(h.IsRunning());
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("first", "second"));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(h.Completed());
}

TEST_F(RoutineTest, RoutineWithoutWaitEndsInsideTheStartCall) {
  auto body = [](int& n) -> Routine {
    ++n;
    // Without a co_await, this is what makes the function a coroutine.
    co_return;
  };
  int n = 0;
  RoutineHandle h = host->StartCoroutine(body(n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(h.Completed());
  EXPECT_EQ(host->RunningCoroutineCount(), 0);
}

// A routine started from Update must not be resumed by the frame that started it: one step after
// the first frame, two after the second.
TEST_F(RoutineTest, NextFrameStartedDuringUpdateResumesNextFrame) {
  struct Starter : Component {
    int steps = 0;
    bool started = false;
    Routine Body() {
      ++steps;
      co_await NextFrame{};
      ++steps;
    }

   protected:
    void Update() override {
      if (!started) StartCoroutine(Body());
      started = true;
    }
  };
  auto* s = GameObject::Create("S")->AddComponent<Starter>();
  driver.Frame();
  EXPECT_EQ(s->steps, 1);
  driver.Frame();
  EXPECT_EQ(s->steps, 2);
}

// One row per timed wait: how long it waits, and whether it counts scaled time.
struct TimedCase {
  const char* name;
  bool realtime;
  float timeScale;
  // The frame lengths and time scales are exact binary fractions, so the sums reach 1.0 without
  // rounding and the frame counts are exact.
  double frameSeconds;
  int framesUntilDone;  // -1: never within the test
};

class TimedWaitTest : public RoutineTest, public ::testing::WithParamInterface<TimedCase> {};

TEST_P(TimedWaitTest, EndsAfterItsTime) {
  const TimedCase& c = GetParam();
  Time::SetTimeScale(c.timeScale);
  auto body = [](bool realtime, bool& done) -> Routine {
    if (realtime) co_await WaitForSecondsRealtime{1.0f};
    else co_await WaitForSeconds{1.0f};
    done = true;
  };
  bool done = false;
  host->StartCoroutine(body(c.realtime, done));
  int frames = 0;
  // The cap of 200 frames ends the loop for the row whose wait does not finish.
  while (!done && frames < 200) {
    driver.Frame(c.frameSeconds);
    ++frames;
  }
  if (c.framesUntilDone < 0) EXPECT_FALSE(done);
  else EXPECT_EQ(frames, c.framesUntilDone);
}

// At half speed a frame of 0.25 s counts as 0.125, so a scaled wait of 1 s takes 8 frames.
// Realtime rows take 4 at whatever scale is listed, even zero.
INSTANTIATE_TEST_SUITE_P(
    Waits, TimedWaitTest,
    ::testing::Values(TimedCase{"scaled", false, 1.0f, 0.25, 4},
                      TimedCase{"scaled_half_speed", false, 0.5f, 0.25, 8},
                      TimedCase{"scaled_stopped", false, 0.0f, 0.25, -1},
                      TimedCase{"real", true, 1.0f, 0.25, 4},
                      TimedCase{"real_while_stopped", true, 0.0f, 0.25, 4},
                      TimedCase{"real_half_speed", true, 0.5f, 0.25, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutineTest, WaitUntilAndWhileTestOncePerFrame) {
  int counter = 0;
  int checks = 0;
  auto body = [](int& counter, int& checks, std::vector<std::string>& out) -> Routine {
    // Capturing by reference works here because the parameters refer to the test's locals, which
    // outlive the routine.
    co_await WaitUntil{[&] {
      ++checks;
      return counter >= 2;
    }};
    out.push_back("until");
    co_await WaitWhile{[&] { return counter < 4; }};
    out.push_back("while");
  };
  host->StartCoroutine(body(counter, checks, log));
  EXPECT_EQ(checks, 0) << "not tested inside the start call";
  driver.Frame();
  EXPECT_EQ(checks, 1);
  counter = 2;
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("until"));
  counter = 4;
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("until", "while"));
}

// A predicate too large for std::function's inline storage lives on the heap;
// a temporary awaitable must hand it over exactly once.
TEST_F(RoutineTest, WaitPredicatesOnTheHeapSurviveTheAwait) {
  struct Big {
    long pad[8] = {};
    int* counter = nullptr;
  };
  int counter = 0;
  auto body = [](Big big, std::vector<std::string>& out) -> Routine {
    // Capturing by value copies the padding too, which makes the closure large. The copied pointer
    // still leads to the test's counter.
    co_await WaitUntil{[big] { return *big.counter >= 1; }};
    out.push_back("until");
    co_await WaitWhile{[big] { return *big.counter < 2; }};
    out.push_back("while");
  };
  Big big;
  big.counter = &counter;
  host->StartCoroutine(body(big, log));
  driver.Frame();
  counter = 1;
  driver.Frame();
  counter = 2;
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("until", "while"));
}

TEST_F(RoutineTest, NamedPredicateWithOwningCapturesIsHandedOverOnce) {
  auto counter = std::make_shared<int>(0);
  auto body = [](std::shared_ptr<int> counter, std::vector<std::string>& out) -> Routine {
    // A named predicate is copied into the awaitable instead of moved, so several owners of the
    // counter exist while the routine waits.
    auto ready = [counter] { return *counter >= 1; };
    co_await WaitUntil{ready};
    out.push_back("until");
  };
  host->StartCoroutine(body(counter, log));
  driver.Frame();
  *counter = 1;
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("until"));
  // The count falls back to 1 once the parameter, the named lambda and the stored predicate are
  // gone, which means the finished routine's frame has been released.
  EXPECT_EQ(counter.use_count(), 1) << "the routine's copies are all released";
}

TEST_F(RoutineTest, PausedRoutineIsHeldAndItsTimedWaitRunsOut) {
  auto body = [](std::vector<std::string>& out) -> Routine {
    out.push_back("a");
    co_await WaitForSeconds{0.1f};
    out.push_back("b");
    co_await NextFrame{};
    out.push_back("c");
  };
  RoutineHandle h = host->StartCoroutine(body(log));
  h.SetPaused(true);
  // Far longer than the 0.1 s wait, so the wait is over well before the pause ends, and b follows
  // in the first frame after it.
  driver.RunFor(1.0);
  EXPECT_THAT(log, ElementsAre("a"));
  EXPECT_TRUE(h.IsPaused());
  EXPECT_TRUE(h.IsRunning());
  h.SetPaused(false);
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("a", "b")) << "the wait ran out while paused";
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("a", "b", "c"));
}

TEST_F(RoutineTest, WaitUntilIgnoresTimeScale) {
  Time::SetTimeScale(0.0f);
  bool flag = false;
  bool done = false;
  auto body = [](bool& flag, bool& done) -> Routine {
    co_await WaitUntil{[&] { return flag; }};
    co_await NextFrame{};
    done = true;
  };
  host->StartCoroutine(body(flag, done));
  flag = true;
  // One frame ends the WaitUntil and the next ends the NextFrame, both with scaled time standing
  // still.
  driver.Frames(2);
  EXPECT_TRUE(done);
}

TEST_F(RoutineTest, EndOfFrameRunsAfterLateUpdateOfTheSameFrame) {
  struct Late : Component {
    std::vector<std::string>* out = nullptr;

   protected:
    void LateUpdate() override { out->push_back("late"); }
  };
  GameObject::Create("L")->AddComponent<Late>()->out = &log;
  // Gets the component's first frame out of the way, and the log is then cleared so that it holds
  // just the frames under test.
  driver.Frame();
  log.clear();
  auto body = [](std::vector<std::string>& out) -> Routine {
    co_await WaitForEndOfFrame{};
    out.push_back("eof1");
    // This wait is registered during the end-of-frame pass itself and has to hold until the next
    // one; otherwise eof2 would follow eof1 in the same frame.
    co_await WaitForEndOfFrame{};
    out.push_back("eof2");
  };
  host->StartCoroutine(body(log));
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("late", "eof1"));
  driver.Frame();
  EXPECT_THAT(log, ElementsAre("late", "eof1", "late", "eof2"));
}

TEST_F(RoutineTest, AwaitingAnotherRoutineResumesWhenItEnds) {
  auto inner = [](std::vector<std::string>& out) -> Routine {
    out.push_back("inner start");
    co_await WaitForSeconds{0.5f};
    out.push_back("inner end");
  };
  // This lambda does capture, so it and inner must stay alive until the routine ends. Both are
  // locals of the test, which runs the frames itself.
  auto outerNested = [&](std::vector<std::string>& out) -> Routine {
    out.push_back("outer start");
    co_await inner(out);
    out.push_back("outer end");
  };
  host->StartCoroutine(outerNested(log));
  // Awaiting a nested routine runs its first step at once, still inside the start call.
  EXPECT_THAT(log, ElementsAre("outer start", "inner start"));
  driver.RunFor(1.0);
  EXPECT_THAT(log, ElementsAre("outer start", "inner start", "inner end", "outer end"));

  // A routine started on its own and waited for through its handle.
  log.clear();
  RoutineHandle other = host->StartCoroutine(inner(log));
  auto waiter = [](RoutineHandle other, std::vector<std::string>& out) -> Routine {
    co_await other;
    out.push_back("waiter");
  };
  host->StartCoroutine(waiter(other, log));
  driver.RunFor(1.0);
  EXPECT_THAT(log, ElementsAre("inner start", "inner end", "waiter"));
}

// Routine a steps once at the start and twice in frames, giving 3, while b gets two more frames
// and reaches 5. A stopped routine is neither running nor completed.
TEST_F(RoutineTest, StoppedRoutineIsNotSteppedAgain) {
  auto body = [](int& steps) -> Routine {
    for (;;) {
      ++steps;
      co_await NextFrame{};
    }
  };
  int a = 0, b = 0;
  RoutineHandle ha = host->StartCoroutine(body(a));
  RoutineHandle hb = host->StartCoroutine(body(b));
  driver.Frames(2);
  host->StopCoroutine(ha);
  EXPECT_FALSE(ha.IsRunning());
  EXPECT_FALSE(ha.Completed());
  driver.Frames(2);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 5);
  host->StopAllCoroutines();
  driver.Frames(2);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(host->RunningCoroutineCount(), 0);
}

TEST_F(RoutineTest, StoppingANestingRoutineStopsTheNestedOne) {
  auto inner = [](int& steps) -> Routine {
    for (;;) {
      ++steps;
      co_await NextFrame{};
    }
  };
  auto outer = [&](int& steps) -> Routine { co_await inner(steps); };
  int steps = 0;
  RoutineHandle h = host->StartCoroutine(outer(steps));
  driver.Frame();
  // Stopping the outer routine must take the inner one along, although the inner one is what the
  // frames were stepping. The count stays at 2, one from the start call and one from the frame.
  h.Stop();
  driver.Frames(3);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(host->RunningCoroutineCount(), 0);
}

TEST_F(RoutineTest, RoutineStoppingItsOwnHostEndsAtItsNextWait) {
  auto body = [](Host* host, int& after) -> Routine {
    // The routine is in the middle of a step, so it cannot be torn down on the spot. It is marked
    // as ended and goes no further than its next wait.
    host->StopAllCoroutines();
    ++after;  // this step still finishes
    co_await NextFrame{};
    ++after;
  };
  int after = 0;
  RoutineHandle h = host->StartCoroutine(body(host, after));
  EXPECT_FALSE(h.IsRunning());
  driver.Frames(2);
  EXPECT_EQ(after, 1);
}

// Counts destructor calls, so a routine's local of this type shows when the coroutine frame is
// really destroyed. A copy would be counted too, so it is built in place.
struct Tracked {
  int* destroyed;
  ~Tracked() { ++*destroyed; }
};

TEST_F(RoutineTest, DestroyingOrDeactivatingTheHostEndsItsRoutines) {
  auto body = [](int& steps, int& destroyed) -> Routine {
    Tracked t{&destroyed};
    for (;;) {
      ++steps;
      co_await NextFrame{};
    }
  };
  int steps = 0, destroyed = 0;
  RoutineHandle h = host->StartCoroutine(body(steps, destroyed));
  // Ends the routine inside the call, with no frame needed, and its locals are destroyed along
  // with it.
  host->GetGameObject()->SetActive(false);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(destroyed, 1) << "the routine's locals are released";
  host->GetGameObject()->SetActive(true);
  driver.Frames(2);
  EXPECT_EQ(steps, 1) << "reactivating does not bring it back";

  h = host->StartCoroutine(body(steps, destroyed));
  // The destroy is deferred, so the new routine gets one more step in the coming frame: 1 from
  // before, 1 at the start and 1 here make 3. The host pointer must not be used after that frame.
  Object::Destroy(host->GetGameObject());
  driver.Frame();
  EXPECT_FALSE(h.IsRunning());
  driver.Frames(2);
  EXPECT_EQ(steps, 3) << "one step at start, one in the frame of the deferred destroy";
  EXPECT_EQ(destroyed, 2);
}

// Disabling differs from deactivating the object: the routine keeps stepping, once at the start
// and once in each of two frames.
TEST_F(RoutineTest, DisablingTheComponentKeepsItsRoutines) {
  auto body = [](int& steps) -> Routine {
    for (;;) {
      ++steps;
      co_await NextFrame{};
    }
  };
  int steps = 0;
  host->StartCoroutine(body(steps));
  host->SetEnabled(false);
  driver.Frames(2);
  EXPECT_EQ(steps, 3);
}

TEST_F(RoutineTest, CannotStartOnAnInactiveObject) {
  host->GetGameObject()->SetActive(false);
  auto body = [](int& steps) -> Routine {
    ++steps;
    co_return;
  };
  int steps = 0;
  LogCapture capture;
  // Calling body creates the routine without running it, so a refused start leaves steps at 0. The
  // handle returned is empty and tests false.
  RoutineHandle h = host->StartCoroutine(body(steps));
  EXPECT_FALSE(h);
  EXPECT_EQ(steps, 0);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "inactive"));
}

TEST_F(RoutineTest, FailingRoutineIsLoggedAndDropped) {
  auto body = []() -> Routine {
    co_await NextFrame{};
    throw std::runtime_error("routine broke");
  };
  LogCapture capture;
  RoutineHandle h = host->StartCoroutine(body());
  // The exception is thrown in the second step, so it surfaces inside the frame, which logs it and
  // returns normally.
  driver.Frame();
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "routine broke"));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_FALSE(h.Completed());
}

TEST_F(RoutineTest, ManyRoutinesStartAndEndWithoutLeaks) {
  auto body = [](int& done) -> Routine {
    co_await WaitForSeconds{0.1f};
    ++done;
  };
  int done = 0;
  // The waits are equal and start together, so many routines come due at the same time and leave
  // the host's list while it is being worked through.
  for (int i = 0; i < 500; ++i) host->StartCoroutine(body(done));
  driver.RunFor(0.2);
  EXPECT_EQ(done, 500);
  EXPECT_EQ(host->RunningCoroutineCount(), 0);
}

}  // namespace
}  // namespace platform::engine
