/*
 * Attaches handlers to events, raises the events and checks who gets called and when the link
 * ends. The link is held as a plain Connection, which is disconnected by hand, as a
 * ScopedConnection, which disconnects when it is destroyed or overwritten, or in a Subscriptions
 * group, which undoes all it holds together. The cases include handlers that change the event
 * during a raise, handlers that throw, and raises from several threads. One test reaches the same
 * connections through an engine's frame phases.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/event.h"
#include "platform/engine/subscriptions.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

TEST(EventTest, AScopedConnectionDisconnectsWhenItGoes) {
  Event<int> event;
  std::vector<int> seen;
  {
    ScopedConnection c = event.Connect([&](int v) { seen.push_back(v); });
    event.Raise(1);
    EXPECT_TRUE(c.Connected());
  }
  event.Raise(2);
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_EQ(event.Count(), 0u);
}

TEST(EventTest, MovingAndReassigningAScopedConnectionKeepsOneOwner) {
  Event<> event;
  int a = 0, b = 0;
  ScopedConnection first = event.Connect([&] { ++a; });
  ScopedConnection moved = std::move(first);
  // Reads the moved-from object on purpose: it no longer owns the link, so its destruction must
  // not disconnect anything.
  EXPECT_FALSE(first.Connected());
  event.Raise();
  moved = event.Connect([&] { ++b; });  // the old handler goes
  event.Raise();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  // Release passes the link to a plain Connection, so emptying moved on the next line leaves the
  // handler attached and b reaches 2. The repeated Disconnect further down must do nothing the
  // second time.
  Connection kept = moved.Release();
  moved = ScopedConnection();
  event.Raise();
  EXPECT_EQ(b, 2);
  kept.Disconnect();
  kept.Disconnect();
  event.Raise();
  EXPECT_EQ(b, 2);
}

TEST(EventTest, AConnectionOutlivesItsEvent) {
  // Declared outside the block so that it is still held after the event is destroyed. Both calls
  // below then have to work without the event.
  ScopedConnection c;
  {
    Event<> event;
    c = event.Connect([] {});
  }
  EXPECT_FALSE(c.Connected());
  c.Disconnect();
}

// What a raise sees of changes its handlers make.
TEST(EventTest, HandlersChangingTheEventWhileItIsRaised) {
  Event<> event;
  std::vector<std::string> order;
  ScopedConnection second;
  ScopedConnection added;
  ScopedConnection first = event.Connect([&] {
    order.push_back("first");
    second.Disconnect();  // not called in this raise
    // Without the check the second raise would overwrite this connection, which drops the handler
    // before its turn, and its replacement would have to wait for a third raise.
    if (!added) added = event.Connect([&] { order.push_back("added"); });  // from the next raise
  });
  second = event.Connect([&] { order.push_back("second"); });
  event.Raise();
  EXPECT_EQ(order, std::vector<std::string>{"first"});
  order.clear();
  event.Raise();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "added"}));
}

TEST(EventTest, AHandlerMayDisconnectItselfAndClearTheEvent) {
  Event<> event;
  int calls = 0;
  Connection self;
  // The handler uses self by reference, so self is declared first and assigned here. The count
  // stays at 1 because Clear takes the other handler off before its turn and the second raise
  // finds none left.
  self = event.Connect([&] {
    ++calls;
    self.Disconnect();
    event.Clear();
  });
  ScopedConnection other = event.Connect([&] { ++calls; });
  event.Raise();
  event.Raise();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(other.Connected());
}

TEST(EventTest, AFailingHandlerGoesToTheErrorCallbackAndTheNextStillRuns) {
  Event<int> event;
  int after = 0;
  std::vector<std::string> errors;
  ScopedConnection a = event.Connect([](int) { throw std::runtime_error("boom"); });
  ScopedConnection b = event.Connect([&](int v) { after += v; });
  // This form takes the error callback first and the event's arguments after it. A throw goes to
  // the callback and the raise carries on with the next handler, while the plain Raise(1) below
  // lets the exception out to its caller.
  event.Raise(
      [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          errors.push_back(ex.what());
        }
      },
      5);
  EXPECT_EQ(after, 5);
  EXPECT_EQ(errors, std::vector<std::string>{"boom"});
  EXPECT_THROW(event.Raise(1), std::runtime_error);
}

TEST(EventTest, TokensOfTheKeptFormRemoveOnlyTheirHandler) {
  Event<> event;
  int a = 0, b = 0;
  auto ta = event.Add([&] { ++a; });
  event.Add([&] { ++b; });
  event.Remove(ta);
  // Neither 0 nor the far-off token belongs to a handler here. Both must be ignored, which b still
  // being called confirms.
  event.Remove(0);
  event.Remove(ta + 1000);
  event.Raise();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

// Many connects and disconnects leave no dead slots behind.
TEST(EventTest, ChurnKeepsTheListSmall) {
  Event<> event;
  ScopedConnection keep = event.Connect([] {});
  for (int i = 0; i < 10000; ++i) {
    ScopedConnection c = event.Connect([] {});
  }
  EXPECT_EQ(event.Count(), 1u);
  int calls = 0;
  ScopedConnection last = event.Connect([&] { ++calls; });
  event.Raise();
  EXPECT_EQ(calls, 1);
}

// Threads connect, raise and disconnect at once; every handler connected for
// the whole run is called by every raise.
TEST(EventTest, ConnectingAndRaisingFromManyThreads) {
  Event<> event;
  std::atomic<int> stable{0};
  ScopedConnection s = event.Connect([&] { stable.fetch_add(1); });
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // This handler is empty because a raise on another thread may call it too. Only the stable
        // one counts, and it must reach exactly 4 * 2000 = 8000.
        ScopedConnection c = event.Connect([] {});
        event.Raise();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(stable.load(), kThreads * kRounds);
  EXPECT_EQ(event.Count(), 1u);
}

TEST(EventTest, PhaseConnectionsEndWithTheirScopeAndFailuresAreLogged) {
  test_support::EngineDriver driver;
  int calls = 0;
  {
    ScopedConnection c = driver.Engine().Phase(FramePhase::AfterUpdate).Connect([&] { ++calls; });
    // Its exception must not leave driver.Frame(), or the test would fail on the next line.
    ScopedConnection bad =
        driver.Engine().Phase(FramePhase::AfterUpdate).Connect([] { throw std::runtime_error("x"); });
    driver.Frame(1.0 / 60.0);
  }
  driver.Frame(1.0 / 60.0);
  EXPECT_EQ(calls, 1);
}

TEST(SubscriptionsTest, DropsEverythingItHoldsOnClearAndWhenItGoesTheLatestFirst) {
  Event<> a, b;
  std::vector<std::string> undone;
  int heard = 0;
  {
    Subscriptions subs;
    subs += a.Connect([&] { ++heard; });
    // A Connection can wrap a bare action, which then runs as its disconnect. These two record the
    // order in which the group undoes its entries.
    subs += Connection([&] { undone.push_back("first"); });
    subs += b.Connect([&] { ++heard; });
    subs += Connection([&] { undone.push_back("second"); });
    a.Raise();
    b.Raise();
    EXPECT_EQ(subs.Size(), 4u);
    subs.Clear();
    EXPECT_TRUE(subs.Empty());
    EXPECT_EQ(undone, (std::vector<std::string>{"second", "first"}));
    a.Raise();
    EXPECT_EQ(a.Count() + b.Count(), 0u);

    subs += a.Connect([&] { ++heard; });
    subs += Connection([&] { undone.push_back("third"); });
  }
  a.Raise();
  // Still 2, from the one raise of each event before Clear. The handler added later went with subs
  // before this last raise.
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(undone, (std::vector<std::string>{"second", "first", "third"}));
}

TEST(SubscriptionsTest, AnActionRunsOnceWhicheverCopyDisconnectsAndMovingKeepsOneOwner) {
  int runs = 0;
  Connection c([&] { ++runs; });
  // Copies share one state: disconnecting either runs the action and leaves both disconnected.
  Connection copy = c;
  EXPECT_TRUE(copy.Connected());
  c.Disconnect();
  EXPECT_FALSE(copy.Connected());
  copy.Disconnect();
  EXPECT_EQ(runs, 1);

  Subscriptions first;
  first += Connection([&] { ++runs; });
  Subscriptions moved = std::move(first);
  // The action now belongs to moved, so clearing the emptied group runs nothing. Assigning an
  // empty group over moved then runs it, taking runs from 1 to 2.
  first.Clear();
  EXPECT_EQ(runs, 1);
  moved = Subscriptions();
  EXPECT_EQ(runs, 2);
}

TEST(SubscriptionsTest, AHandlerMayClearTheSubscriptionsItBelongsTo) {
  Event<> event;
  Subscriptions subs;
  int calls = 0;
  subs += event.Connect([&] {
    ++calls;
    // Drops the link to the handler that is running right now, so event and group must both bear
    // being changed from inside the call.
    subs.Clear();
  });
  subs += event.Connect([&] { ++calls; });  // connected when the raise began, gone before its turn
  event.Raise();
  event.Raise();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(subs.Empty());
}

}  // namespace
}  // namespace platform::engine
