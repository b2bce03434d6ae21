/*
 * Checks how analytics calls travel to a tracker. Events are queued when they are tracked and
 * handed over on the next engine frame, while a user id set without a tracker is held until one is
 * attached. A fake tracker records what arrives. The state is static, so the fixture resets it
 * around each test.
 */
#include "server_client/trelk_analytics.h"

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "support/engine_driver.h"

namespace {

using server_client::TrelkListPtr;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::Trelk::Analytics;

// Records user ids and events in the order they arrive and ignores user properties. The
// initialized and trackErrors flags let a test change its answers while it runs.
struct FakeTracker : server_client::Trelk::IAnalyticsTracker {
  bool initialized = true;
  std::vector<std::string> userIds;
  std::vector<std::pair<std::string, TrelkObjectPtr>> events;
  bool trackErrors = true;
  bool IsInitialized() const override { return initialized; }
  void SetUserId(const std::string& uid) override { userIds.push_back(uid); }
  void SetUserProperty(const std::string&, const std::string&) override {}
  void SetUserProperty(const std::string&, std::int32_t) override {}
  void SetUserProperty(const std::string&, float) override {}
  void SetUserProperty(const std::string&, double) override {}
  void SetUserProperty(const std::string&, bool) override {}
  void SetUserProperty(const std::string&, const TrelkListPtr&) override {}
  void SetUserProperty(const std::string&, const TrelkObjectPtr&) override {}
  void TrackEvent(const std::string& name, const TrelkObjectPtr& properties) override {
    events.emplace_back(name, properties);
  }
  // Acts as the filter for error codes: returning false here keeps that error from becoming an
  // event.
  bool CheckErrorCodeTracking(const std::string&, const std::string& code) override {
    return trackErrors && code != "ignored";
  }
};

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override { Analytics::Reset(); }
  void TearDown() override { Analytics::Reset(); }
  test_support::EngineDriver driver;
};

TEST_F(AnalyticsTest, WithoutATrackerNothingHappensButTheUserIdWaits) {
  Analytics::TrackEvent(Analytics::EVENT_COMMUNICATOR_START_CONNECTION);
  Analytics::TrackErrorCodeNotOk("shop.buy", "notEnoughMoney", nullptr);
  driver.Frame();
  EXPECT_FALSE(Analytics::CarrierExists());
  EXPECT_EQ(platform::engine::GameObject::Find("TrelkAnalyticsTracker"), nullptr);
  Analytics::SetUserId("5");
  // The second id replaces the first, so the tracker attached later is told "7" and never hears of
  // "5".
  Analytics::SetUserId("7");
  EXPECT_EQ(Analytics::PendingUserId(), "7");

  auto tracker = std::make_shared<FakeTracker>();
  Analytics::SetTracker(tracker);
  EXPECT_EQ(tracker->userIds, std::vector<std::string>{"7"}) << "passed on once the tracker is ready";
  EXPECT_EQ(Analytics::PendingUserId(), std::nullopt);
}

TEST_F(AnalyticsTest, EventsReachTheTrackerOncePerFrameWithTheirType) {
  auto tracker = std::make_shared<FakeTracker>();
  Analytics::SetTracker(tracker);
  Analytics::TrackEvent("A", std::make_shared<TrelkObject>(TrelkObject{{"a", 1}}));
  Analytics::TrackEvent("B");
  Analytics::TrackErrorCodeNotOk("shop.buy", "notEnoughMoney", std::make_shared<TrelkObject>(TrelkObject{{"x", 2}}));
  Analytics::TrackErrorCodeNotOk("shop.buy", "ignored", nullptr);
  EXPECT_TRUE(Analytics::CarrierExists());
  EXPECT_TRUE(tracker->events.empty());
  driver.Frame();
  // Four calls were made, but the "ignored" code is filtered out by the tracker, which leaves
  // three.
  ASSERT_EQ(tracker->events.size(), 3u);
  for (auto& [name, props] : tracker->events) EXPECT_EQ(name, "Trelk Event");
  // All events share one name, and the real one is added to the properties as "event_type", after
  // the caller's own keys.
  EXPECT_EQ(tracker->events[0].second->ToJSONString(), R"({"a":1,"event_type":"A"})");
  EXPECT_EQ(tracker->events[1].second->ToJSONString(), R"({"event_type":"B"})");
  // The caller's map is embedded as JSON text inside a string, hence the escaped quotes, and not
  // as a nested object.
  EXPECT_EQ(tracker->events[2].second->ToJSONString(),
            R"({"message_type":"shop.buy","error_code":"notEnoughMoney","data":"{\"x\":2}","event_type":"ErrorCode not ok"})");
  // A second frame adds nothing, which shows that the queue is emptied once it has been delivered.
  driver.Frame();
  EXPECT_EQ(tracker->events.size(), 3u);

  tracker->initialized = false;
  Analytics::TrackEvent("C");
  driver.Frame();
  EXPECT_EQ(tracker->events.size(), 3u) << "a tracker that is not ready drops events";
}

}  // namespace
