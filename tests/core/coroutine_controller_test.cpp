/*
 * Steps small routines through CoroutineController frame by frame and checks what ran, in which
 * order, and what state the tasks report. Routines write labels into a shared journal at each
 * step, so one comparison shows both progress and order. The first step runs inside the start call
 * and later ones in the driver's frames. On top of single tasks the tests cover replacement by id,
 * pausing, timed waits, queues that run one after another, packs that run side by side, and the
 * lifetime of the host objects.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coroutine_controller.h"
#include "core/coroutine_manager.h"
#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace core {
namespace {

namespace engine = platform::engine;
using engine::LogCapture;
using engine::LogLevel;
using engine::Routine;
using ::testing::ElementsAre;
using test_support::EngineDriver;

// Both resets run while the driver exists: the constructor body comes after the members are built,
// the destructor body before they go. The journal is declared before the driver and so outlives
// it, which keeps the pointers held by unfinished routines valid.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() { CoroutineController::Reset(); }
  ~RunnerTest() override { CoroutineController::Reset(); }

  std::vector<std::string> journal;
  EngineDriver driver;
};

// Notes "<label>.<n>" before each wait and "<label>.end" at the end.
Routine Ticker(std::vector<std::string>* journal, std::string label, int waits) {
  // With waits = 2 and label "a" the journal gets a.0 in the start call, a.1 in the first frame
  // and a.end in the second. The label is taken by value because a reference could dangle after
  // the first wait.
  for (int i = 0; i < waits; ++i) {
    journal->push_back(label + "." + std::to_string(i));
    co_await engine::NextFrame{};
  }
  journal->push_back(label + ".end");
}

Routine Instant(std::vector<std::string>* journal) {
  journal->push_back("instant");
  // The co_return is what makes this function a coroutine, as it has no wait of its own.
  co_return;
}

Routine Throws() {
  // The wait moves the exception out of the start call and into a frame, where the engine has to
  // deal with it.
  co_await engine::NextFrame{};
  throw std::runtime_error("boom");
}

TEST_F(RunnerTest, FirstStepRunsInsideTheStartCall) {
  auto task = CoroutineController::StartCoroutine(Ticker(&journal, "a", 2), "A");
  ASSERT_TRUE(task);
  EXPECT_THAT(journal, ElementsAre("a.0"));
  EXPECT_EQ(task->State(), CoroutineState::Running);
  EXPECT_EQ(CoroutineController::Find("A"), task);

  driver.Frame();
  driver.Frame();
  EXPECT_THAT(journal, ElementsAre("a.0", "a.1", "a.end"));
  EXPECT_EQ(task->State(), CoroutineState::Finished);
  EXPECT_EQ(CoroutineController::Find("A"), nullptr) << "the id is released at the end";
}

TEST_F(RunnerTest, RoutineWithoutWaitEndsInsideStartCall) {
  bool completed = false;
  // The callback has already run when StartCoroutine returns, so it cannot rely on the returned
  // task having been stored by the caller.
  auto task = CoroutineController::StartCoroutine(Instant(&journal), "Quick", [&] { completed = true; });
  ASSERT_TRUE(task);
  EXPECT_EQ(task->State(), CoroutineState::Finished);
  EXPECT_TRUE(completed);
  EXPECT_EQ(CoroutineController::Find("Quick"), nullptr);
}

TEST_F(RunnerTest, StartingUnderRunningIdReplacesTheOldTaskSilently) {
  int oldCompleted = 0, newCompleted = 0;
  auto first = CoroutineController::StartCoroutine(Ticker(&journal, "old", 3), "ChestTick",
                                                   [&] { ++oldCompleted; });
  auto second = CoroutineController::StartCoroutine(Ticker(&journal, "new", 1), "ChestTick",
                                                    [&] { ++newCompleted; });
  // The replaced task is finished at once, not in the next frame, and its completion callback is
  // not called.
  EXPECT_EQ(first->State(), CoroutineState::Finished);
  EXPECT_EQ(CoroutineController::Find("ChestTick"), second);

  // Four frames are more than the old routine's three waits, so a surviving copy would have
  // written "old.1" and more.
  driver.Frames(4);
  EXPECT_THAT(journal, ElementsAre("old.0", "new.0", "new.end")) << "the old routine never steps again";
  EXPECT_EQ(oldCompleted, 0);
  EXPECT_EQ(newCompleted, 1);
}

// The empty id is exempt from the one-task-per-id rule. If it were registered like the others,
// starting b would have stopped a.
TEST_F(RunnerTest, EmptyIdRegistersAndStopsNothing) {
  auto a = CoroutineController::StartCoroutine(Ticker(&journal, "a", 2), "");
  auto b = CoroutineController::StartCoroutine(Ticker(&journal, "b", 2), "");
  EXPECT_EQ(a->State(), CoroutineState::Running);
  EXPECT_EQ(b->State(), CoroutineState::Running);
  EXPECT_EQ(CoroutineController::Find(""), nullptr);
  a->Stop();  // its release has nothing to drop
  EXPECT_EQ(b->State(), CoroutineState::Running);
}

TEST_F(RunnerTest, NullRoutineIsRefusedWithLog) {
  LogCapture log;
  // A default-constructed Routine holds nothing to run. Each of the two start calls returns null
  // and logs one error, hence the count of 2.
  EXPECT_EQ(CoroutineController::StartCoroutine(Routine{}, "X"), nullptr);
  EXPECT_EQ(CoroutineController::StartFreeCoroutine(Routine{}), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Coroutine is null"));
}

TEST_F(RunnerTest, StopAllLeavesTheFreeHostAlone) {
  LogCapture log;
  bool stoppedDone = false;
  auto stoppable = CoroutineController::StartCoroutine(Ticker(&journal, "s", 3), "S", [&] { stoppedDone = true; });
  bool freeDone = false;
  auto free = CoroutineController::StartFreeCoroutine(Ticker(&journal, "f", 2), [&] { freeDone = true; });
  // A free task has the literal text "null" as its id, not an empty one.
  EXPECT_EQ(free->Id(), "null");

  CoroutineController::StopAllCoroutines();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "All coroutines are stopped"));
  EXPECT_EQ(CoroutineController::Find("S"), nullptr);
  // The host drops the routine without going through the task, so a kept handle still says Running
  // although it will not step again. State() alone therefore does not prove that a task is alive.
  EXPECT_EQ(stoppable->State(), CoroutineState::Running) << "ended by the host, not marked";

  driver.Frames(3);
  EXPECT_THAT(journal, ElementsAre("s.0", "f.0", "f.1", "f.end"));
  EXPECT_FALSE(stoppedDone);
  EXPECT_TRUE(freeDone);
}

// A task kept from before StopAllCoroutines, stopped after a new start under
// its id, must not unregister the new one: otherwise the next start would
// leave the new one running beside it.
TEST_F(RunnerTest, StoppingStaleTaskKeepsTheNewerRegistration) {
  auto stale = CoroutineController::StartCoroutine(Ticker(&journal, "stale", 5), "ChestTick");
  CoroutineController::StopAllCoroutines();
  auto current = CoroutineController::StartCoroutine(Ticker(&journal, "cur", 5), "ChestTick");

  // Dropping the registration must compare the task and not just the id, because "ChestTick"
  // belongs to the newer task by now.
  stale->Stop();
  EXPECT_EQ(stale->State(), CoroutineState::Finished);
  EXPECT_EQ(CoroutineController::Find("ChestTick"), current);

  auto next = CoroutineController::StartCoroutine(Ticker(&journal, "next", 5), "ChestTick");
  EXPECT_EQ(current->State(), CoroutineState::Finished) << "the restart still stops the running copy";
  // Clearing removes the first steps of all three tasks. In the next frame a leftover copy would
  // add "stale.1" or "cur.1" beside "next.1".
  journal.clear();
  driver.Frame();
  EXPECT_THAT(journal, ElementsAre("next.1"));
}

// An exception ends the routine without the normal finish: the error is logged, but the task stays
// Running, keeps its id and does not call its callback. Code that waits for completion gets no
// signal in this case.
TEST_F(RunnerTest, FailingRoutineKeepsItsStateAndId) {
  bool completed = false;
  LogCapture log;
  auto task = CoroutineController::StartCoroutine(Throws(), "F", [&] { completed = true; });
  driver.Frames(2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
  EXPECT_EQ(task->State(), CoroutineState::Running);
  EXPECT_EQ(CoroutineController::Find("F"), task);
  EXPECT_FALSE(completed);
}

TEST_F(RunnerTest, StopOnFreeTaskMarksFinishedAndCallsNothing) {
  bool completed = false;
  auto task = CoroutineController::StartFreeCoroutine(Ticker(&journal, "f", 3), [&] { completed = true; });
  task->Stop();
  EXPECT_EQ(task->State(), CoroutineState::Finished);
  driver.Frames(4);
  EXPECT_THAT(journal, ElementsAre("f.0"));
  EXPECT_FALSE(completed);
}

TEST_F(RunnerTest, PauseAndResumeOnlyMoveBetweenRunningAndPaused) {
  // Built directly, because a task from the controller has already left Ready when the start call
  // returns.
  auto ready = std::make_shared<CoroutineTask>(Ticker(&journal, "r", 1), "", nullptr);
  ready->Pause();
  EXPECT_EQ(ready->State(), CoroutineState::Ready);
  ready->Resume();
  EXPECT_EQ(ready->State(), CoroutineState::Ready);

  auto task = CoroutineController::StartCoroutine(Ticker(&journal, "t", 3), "T");
  task->Resume();
  EXPECT_EQ(task->State(), CoroutineState::Running);
  task->Pause();
  EXPECT_EQ(task->State(), CoroutineState::Paused);
  task->Pause();
  EXPECT_EQ(task->State(), CoroutineState::Paused);
  task->Resume();
  EXPECT_EQ(task->State(), CoroutineState::Running);

  task->Stop();
  // Finished is final for Pause() as well; a stopped task cannot be brought back through Paused.
  task->Pause();
  EXPECT_EQ(task->State(), CoroutineState::Finished);
}

TEST_F(RunnerTest, PausedTaskDoesNotAdvanceItsRoutine) {
  if (!CoroutineTask::kCanHoldRoutines) GTEST_SKIP() << "the engine cannot hold a routine yet";
  auto task = CoroutineController::StartCoroutine(Ticker(&journal, "p", 3), "P");
  task->Pause();
  driver.Frames(3);
  EXPECT_THAT(journal, ElementsAre("p.0"));
  task->Resume();
  // At one step per frame p.1, p.2 and p.end need three frames; the fourth is slack. The routine
  // goes on where it was held and repeats nothing.
  driver.Frames(4);
  EXPECT_THAT(journal, ElementsAre("p.0", "p.1", "p.2", "p.end"));
  EXPECT_EQ(task->State(), CoroutineState::Finished);
}

TEST_F(RunnerTest, WrapperStartedTwiceLogsItsState) {
  LogCapture log;
  auto task = std::make_shared<CoroutineTask>(Instant(&journal), "", nullptr);
  auto* host = CoroutineController::StoppableHost();
  // Hands the wrapper to the host directly, past the controller, since this is the way to start
  // the same task twice.
  host->StartCoroutine(task->Start(nullptr, host));
  EXPECT_EQ(task->State(), CoroutineState::Finished);
  host->StartCoroutine(task->Start(nullptr, host));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to start coroutine in state: Finished"));
  // The single entry shows that the refused second start did not touch the routine again.
  EXPECT_THAT(journal, ElementsAre("instant"));
}

TEST_F(RunnerTest, WaitShortcutsHonourTheirClock) {
  std::vector<std::string> calls;
  // With the scale at zero scaled time stands still while real time goes on, which tells the two
  // kinds of wait apart.
  engine::Time::SetTimeScale(0.0f);
  CoroutineController::WaitForSeconds([&] { calls.push_back("scaled"); }, 0.5f);
  CoroutineController::WaitForRealSeconds([&] { calls.push_back("real"); }, 0.5f);
  bool flag = false;
  CoroutineController::WaitUntil([&] { calls.push_back("until"); }, [&] { return flag; });
  // The condition is the negation of the one above, so both waits end on the same change of the
  // flag.
  CoroutineController::WaitWhile([&] { calls.push_back("while"); }, [&] { return !flag; });
  CoroutineController::WaitEndOfFrame([&] { calls.push_back("eof"); });
  // A null method with no delay has to be tolerated: it adds no call and must not break the
  // others.
  CoroutineController::WaitForSeconds(nullptr, 0.0f, "NoMethod");

  driver.Frame(0.1);
  EXPECT_THAT(calls, ElementsAre("eof"));
  flag = true;
  // Real time is now 0.1 + 0.5 = 0.6 s, past the 0.5 s limit, while scaled time is still 0.
  driver.Frame(0.5);
  EXPECT_THAT(calls, ElementsAre("eof", "real", "until", "while")) << "scaled time stands still";
  engine::Time::SetTimeScale(1.0f);
  // 40 frames of 1/60 s give about 0.67 s of scaled time, enough for the 0.5 s wait that made no
  // progress before.
  driver.Frames(40, 1.0 / 60.0);
  EXPECT_THAT(calls, ElementsAre("eof", "real", "until", "while", "scaled"));
}

TEST_F(RunnerTest, QueuedGroupRunsOneAfterAnother) {
  CoroutineController::AddCoroutineToQueue(Ticker(&journal, "a", 2), "Q");
  CoroutineController::AddCoroutineToQueue(Ticker(&journal, "b", 1), "Q");
  // Adding to an idle queue runs the first member's first step at once. The second member gets no
  // step until the first has ended.
  EXPECT_THAT(journal, ElementsAre("a.0"));
  driver.Frames(6);
  EXPECT_THAT(journal, ElementsAre("a.0", "a.1", "a.end", "b.0", "b.end"));

  // The queue ran empty and its processor ended: adding starts it again.
  journal.clear();
  driver.Frames(2);
  // With no waits the routine reaches its end inside this call, so no frame is needed to see that
  // the queue works again.
  CoroutineController::AddCoroutineToQueue(Ticker(&journal, "c", 0), "Q");
  EXPECT_THAT(journal, ElementsAre("c.end"));
}

TEST_F(RunnerTest, StoppingQueuedGroupDropsPendingMembers) {
  LogCapture log;
  CoroutineController::AddCoroutineToQueue(Ticker(&journal, "a", 3), "Q");
  CoroutineController::AddCoroutineToQueue(Ticker(&journal, "b", 1), "Q");
  CoroutineController::StopQueuedGroup("Q");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Queued coroutines are stopped"));
  driver.Frames(5);
  // Neither the running member goes on nor does the pending one start, so "b.0" is absent.
  EXPECT_THAT(journal, ElementsAre("a.0"));

  CoroutineController::AddCoroutineToQueue(Ticker(&journal, "c", 0), "");
  EXPECT_THAT(journal, ElementsAre("a.0")) << "an empty group name does nothing";
}

TEST_F(RunnerTest, PackedGroupReportsOnceAllHaveEnded) {
  std::vector<std::string> reports;
  std::vector<Routine> pack;
  pack.push_back(Ticker(&journal, "a", 1));
  pack.push_back(Ticker(&journal, "b", 3));
  CoroutineController::WhenAll(std::move(pack), "P", [&](const std::string& g) { reports.push_back(g); });
  EXPECT_THAT(journal, ElementsAre("a.0", "b.0")) << "side by side";
  // After two frames a has ended but b, with three waits, has not, so the group must still be
  // silent. One member's end is not enough.
  driver.Frames(2);
  EXPECT_TRUE(reports.empty());
  driver.Frames(3);
  EXPECT_THAT(reports, ElementsAre("P"));

  // The name stays taken until every packed group is cleared.
  std::vector<Routine> again;
  again.push_back(Ticker(&journal, "c", 0));
  CoroutineController::WhenAll(std::move(again), "P", [&](const std::string& g) { reports.push_back(g); });
  driver.Frames(3);
  EXPECT_THAT(reports, ElementsAre("P"));
  // The second pack is turned away as a whole: its members do not take even their first step, and
  // its callback is not called.
  EXPECT_THAT(journal, ::testing::Not(::testing::Contains("c.end")));
}

TEST_F(RunnerTest, EmptyPackReportsOnTheNextTest) {
  std::vector<std::string> reports;
  CoroutineController::WhenAll({}, "Empty", [&](const std::string& g) { reports.push_back(g); });
  // Nothing is reported inside the call, even with no members to wait for, so the caller can
  // finish its own set-up before the callback runs.
  EXPECT_TRUE(reports.empty());
  driver.Frame();
  EXPECT_THAT(reports, ElementsAre("Empty"));
}

TEST_F(RunnerTest, StoppedPackNeverReports) {
  LogCapture log;
  std::vector<std::string> reports;
  std::vector<Routine> pack;
  pack.push_back(Ticker(&journal, "a", 2));
  CoroutineController::WhenAll(std::move(pack), "P", [&](const std::string& g) { reports.push_back(g); });
  CoroutineController::StopWhenAllGroups();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Packed coroutines are stopped"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "All packed coroutines are stopped"));
  // Enough frames for the member's two waits and a report, so the silence is not a matter of
  // timing.
  driver.Frames(4);
  EXPECT_THAT(journal, ElementsAre("a.0"));
  EXPECT_TRUE(reports.empty());
}

TEST_F(RunnerTest, HostsPersistAndAThirdDestroysItself) {
  auto* stoppable = CoroutineController::StoppableHost();
  auto* free = CoroutineController::FreeHost();
  ASSERT_TRUE(stoppable && free);
  EXPECT_EQ(stoppable->Name(), "CoroutineManager");
  EXPECT_EQ(free->Name(), "FreeCoroutineManager");
  EXPECT_TRUE(stoppable->GetGameObject()->IsPersistent());

  auto* extra = engine::GameObject::Create("Extra")->AddComponent<CoroutineManager>();
  // The raw pointer dangles once the component has destroyed itself; the weak reference can still
  // be asked.
  engine::WeakRef<CoroutineManager> extraRef(extra);
  driver.Frame();
  EXPECT_FALSE(extraRef.IsAlive());
  EXPECT_EQ(CoroutineController::StoppableHost(), stoppable);
}

TEST_F(RunnerTest, StopAllBeforeFirstUseBuildsNoHosts) {
  CoroutineController::StopAllCoroutines();
  // Stopping must not create the hosts as a side effect when there is nothing to stop.
  EXPECT_EQ(engine::GameObject::Find("CoroutineManager"), nullptr);
}

TEST_F(RunnerTest, GoneHostRefusesStartsSilently) {
  // Fetching the host first makes sure that it exists. Once it is destroyed, a start returns null
  // and neither rebuilds it nor logs, unlike a null routine, which is logged as an error.
  auto* host = CoroutineController::StoppableHost();
  engine::Object::DestroyImmediate(host->GetGameObject());
  LogCapture log;
  EXPECT_EQ(CoroutineController::StartCoroutine(Ticker(&journal, "a", 1), "A"), nullptr);
  CoroutineController::StopAllCoroutines();
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace core

namespace core {
namespace {

// Each engine gets its own hosts: a test (or a restart) that makes a new
// engine needs no reset of the runner.
// Restarting its own id in its first step replaces the task at once: the
// old routine never steps again, though its handle did not exist yet.
Routine RestartsItself(std::vector<std::string>* journal, bool* restarted) {
  if (!*restarted) {
    *restarted = true;
    // This nested start finishes the very task whose first step is running. Control still comes
    // back here, and the old body runs on to its wait, where it is dropped.
    CoroutineController::StartCoroutine(Ticker(journal, "new", 1), "Self");
  }
  co_await engine::NextFrame{};
  journal->push_back("old.after-wait");
}

TEST_F(RunnerTest, ARoutineRestartingItsOwnIdInItsFirstStepEndsThere) {
  bool restarted = false;
  auto old = CoroutineController::StartCoroutine(RestartsItself(&journal, &restarted), "Self");
  driver.Frames(3);
  // The new task steps and ends normally. "old.after-wait" would appear if the old routine were
  // resumed after its wait.
  EXPECT_THAT(journal, ElementsAre("new.0", "new.end"));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->State(), CoroutineState::Finished);
}

// Writing the state is the same as the calls it names.
TEST_F(RunnerTest, WritingTheStatePausesResumesAndFinishes) {
  int completed = 0;
  auto task = CoroutineController::StartCoroutine(Ticker(&journal, "t", 5), "T", [&] { ++completed; });
  task->SetState(CoroutineState::Paused);
  driver.Frames(3);
  // Three frames pass without a step, the same effect as Pause().
  EXPECT_THAT(journal, ElementsAre("t.0"));
  task->SetState(CoroutineState::Running);
  driver.Frames(1);
  EXPECT_THAT(journal, ElementsAre("t.0", "t.1"));
  task->SetState(CoroutineState::Finished);
  EXPECT_EQ(CoroutineController::Find("T"), nullptr) << "a finished task leaves the registry";
  driver.Frames(5);
  EXPECT_THAT(journal, ElementsAre("t.0", "t.1"));
  // Finishing a task by its state counts as a stop, not as a completion, so the callback stays
  // silent.
  EXPECT_EQ(completed, 0);
  LogCapture log;
  // No task can be put back to Ready once it has finished; the attempt is logged with both state
  // names.
  task->SetState(CoroutineState::Ready);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to set coroutine state Ready in state: Finished"));
}

// A member's first step may stop every pack, its own included.
Routine StopsThePacks(std::vector<std::string>* journal) {
  journal->push_back("stopper");
  // This runs while WhenAll is still starting the members, so the pack disappears under the loop
  // that walks it.
  CoroutineController::StopWhenAllGroups();
  co_await engine::NextFrame{};
  journal->push_back("stopper.after");
}

TEST_F(RunnerTest, APackStoppedByItsOwnMembersFirstStepIsLeftAlone) {
  std::vector<Routine> members;
  members.push_back(Ticker(&journal, "m0", 2));
  members.push_back(StopsThePacks(&journal));
  members.push_back(Ticker(&journal, "m2", 2));
  int reported = 0;
  CoroutineController::WhenAll(std::move(members), "Pack", [&](const std::string&) { ++reported; });
  driver.Frames(5);
  // m0 had its first step, the stopper ran up to its wait, and m2 was not started at all. Five
  // frames add nothing, since the stop also reaches the members already started.
  EXPECT_THAT(journal, ElementsAre("m0.0", "stopper"));
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(CoroutineController::Find("Pack"), nullptr);
  // The name is free again.
  std::vector<Routine> again;
  again.push_back(Ticker(&journal, "b", 0));
  // In contrast to a pack that has reported, a stopped one gives up its name, so this pack runs
  // and makes the only report.
  CoroutineController::WhenAll(std::move(again), "Pack", [&](const std::string&) { ++reported; });
  driver.Frames(3);
  EXPECT_EQ(reported, 1);
}

// Stands outside the fixture, whose resets would hide the point: the first engine goes away with a
// task still registered as "Tick", and the second must work without any reset.
TEST(RunnerAcrossEnginesTest, NewEngineGetsFreshHosts) {
  std::vector<std::string> journal;
  {
    EngineDriver first;
    auto task = CoroutineController::StartCoroutine(Ticker(&journal, "a", 5), "Tick");
    ASSERT_TRUE(task);
  }
  EngineDriver second;
  auto task = CoroutineController::StartCoroutine(Ticker(&journal, "b", 1), "Tick");
  ASSERT_TRUE(task);
  EXPECT_EQ(CoroutineController::Find("Tick"), task);
  second.Frame();
  // "a.0" is the only trace of the first task. Its four remaining steps were lost with its engine
  // and do not carry over to the second one.
  EXPECT_THAT(journal, ElementsAre("a.0", "b.0", "b.end"));
  EXPECT_EQ(task->State(), CoroutineState::Finished);
}

}  // namespace
}  // namespace core
