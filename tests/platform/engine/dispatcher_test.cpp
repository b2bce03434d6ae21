/*
 * Drives the main-thread dispatcher through an engine that the test steps by hand: work is posted
 * from the test thread or from others and runs inside driver.Frame(), on the thread that calls it.
 * Time moves by the durations given to those calls, so a test can state in which frame a callback,
 * a delayed callback or a resumed coroutine runs. MainThreadDispatcher::Main() gives the
 * dispatcher while a driver is alive and null once it is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <coroutine>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using test_support::EngineDriver;

TEST(DispatcherTest, WorkPostedFromManyThreadsRunsOnTheMainThreadInOrderPerThread) {
  EngineDriver driver;
  auto dispatcher = MainThreadDispatcher::Main();
  ASSERT_NE(dispatcher, nullptr);
  const auto mainId = std::this_thread::get_id();
  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> offMain{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        dispatcher->Post([&, t, i] {
          if (std::this_thread::get_id() != mainId) ++offMain;
          // Needs no lock: the callbacks run inside driver.Frame() on the main thread, which is
          // also where the sizes are read.
          seen[t].push_back(i);
        });
    });
  }
  // Frames run while the threads post.
  while (true) {
    driver.Frame();
    bool all = true;
    for (auto& s : seen) all = all && s.size() == kEach;
    if (all) break;
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(offMain.load(), 0);
  for (auto& s : seen)
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(s[i], i);
}

TEST(DispatcherTest, WorkPostedWhileRunningGoesToTheNextFrame) {
  EngineDriver driver;
  auto& d = driver.Engine().Dispatcher();
  int runs = 0;
  d.Post([&] {
    ++runs;
    d.Post([&] { ++runs; });
  });
  driver.Frame();
  EXPECT_EQ(runs, 1);
  driver.Frame();
  EXPECT_EQ(runs, 2);
}

TEST(DispatcherTest, DelayedWorkRunsOnceItsRealTimeIsDue) {
  EngineDriver driver;
  auto& d = driver.Engine().Dispatcher();
  std::vector<int> order;
  Time::SetTimeScale(0.0f);  // real time, whatever the scale
  d.PostDelayed(1.0, [&] { order.push_back(2); });
  d.PostDelayed(0.5, [&] { order.push_back(1); });
  // Joined at once, so this post comes after the other 0.5 one. Both fall due together and must
  // keep the order of posting, 1 before 11.
  std::thread([&] { d.PostDelayed(0.5, [&] { order.push_back(11); }); }).join();
  driver.Frame(0.4);
  EXPECT_TRUE(order.empty());
  driver.Frame(0.1);
  EXPECT_EQ(order, (std::vector<int>{1, 11}));
  // 0.4 + 0.1 + 0.49 = 0.99, just short of the 1.0 delay; the last 0.01 makes it due.
  driver.Frame(0.49);
  EXPECT_EQ(order.size(), 2u);
  driver.Frame(0.01);
  EXPECT_EQ(order, (std::vector<int>{1, 11, 2}));
}

// A minimal fire-and-forget coroutine, as other layers write them.
struct Detached {
  struct promise_type {
    Detached get_return_object() { return {}; }
    // The body starts at once on the calling thread. As final_suspend does not suspend either, the
    // coroutine frame frees itself at the end and no handle has to be kept.
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
};

Detached HopToMain(MainThreadDispatcher* d, std::thread::id& resumedOn, std::atomic<bool>& done) {
  co_await d->SwitchToMainThread();
  resumedOn = std::this_thread::get_id();
  co_await d->Delay(1.0);
  done = true;
}

TEST(DispatcherTest, AwaitableResumesACoroutineOnTheMainThreadInALaterFrame) {
  EngineDriver driver;
  auto d = MainThreadDispatcher::Main();
  std::thread::id resumedOn;
  std::atomic<bool> done{false};
  // The thread runs the coroutine only as far as its first co_await and then ends; driver.Frame()
  // resumes the rest. The coroutine keeps references to locals of this test, so they must outlive
  // its last resume.
  std::thread([&] { HopToMain(d.get(), resumedOn, done); }).join();
  EXPECT_EQ(resumedOn, std::thread::id());
  driver.Frame();
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
  EXPECT_FALSE(done);
  driver.Frame(0.5);
  EXPECT_FALSE(done);
  driver.Frame(0.5);
  EXPECT_TRUE(done);
}

TEST(DispatcherTest, PostingAfterTheEngineIsGoneIsDropped) {
  std::shared_ptr<MainThreadDispatcher> kept;
  {
    EngineDriver driver;
    kept = MainThreadDispatcher::Main();
    kept->Post([] {});
  }
  EXPECT_EQ(MainThreadDispatcher::Main(), nullptr);
  bool ran = false;
  kept->Post([&] { ran = true; });
  kept->PostDelayed(1.0, [&] { ran = true; });
  // Covers the post still waiting when the engine went as well as the two made afterwards: none is
  // kept.
  EXPECT_EQ(kept->PendingCount(), 0u);
  EXPECT_FALSE(ran);
}

TEST(DispatcherTest, FailingWorkIsLoggedAndTheRestRuns) {
  EngineDriver driver;
  auto& d = driver.Engine().Dispatcher();
  bool second = false;
  d.Post([] { throw std::runtime_error("posted failure"); });
  d.Post([&] { second = true; });
  LogCapture capture;
  driver.Frame();
  EXPECT_TRUE(second);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "posted failure"));
}

}  // namespace
}  // namespace platform::engine
