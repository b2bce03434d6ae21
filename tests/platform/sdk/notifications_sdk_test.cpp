#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/log.h"
#include "platform/sdk/local_notifications.h"
#include "platform/sdk/push_notifications.h"
#include "support/engine_driver.h"

namespace {

using platform::engine::LogCapture;
using platform::sdk::LocalNotificationContent;
using platform::sdk::LocalNotificationScheduler;
using platform::sdk::LocalPushNotifications;
using platform::sdk::PushNotification;
using platform::sdk::PushSettings;
using test_support::EngineDriver;
using test_support::TempFolder;

LocalNotificationContent Text(const std::string& body) {
  LocalNotificationContent c;
  c.title = "title";
  c.body = body;
  // One number, one flag and one string, so that a reload from disk has to bring back the value
  // types as well as the text.
  c.userInfo["hours"] = 0.5;
  c.userInfo["night"] = true;
  c.userInfo["text"] = body;
  c.categoryId = "night";
  return c;
}

TEST(LocalNotificationSchedulerTest, DeliversDueNotificationsByTheEngineClockSoonestFirst) {
  TempFolder folder;
  EngineDriver driver;
  // This wall clock never moves. It only fixes the recorded fire time, 5000 + 10 = 5010 for "a",
  // so any delivery below must come from engine time advancing.
  LocalNotificationScheduler scheduler(folder.Path(), [] { return 5000.0; });
  EXPECT_EQ(scheduler.Schedule(Text("early"), 10), 0) << "not before initialising";
  scheduler.Initialize();
  std::vector<std::string> delivered;
  auto c = scheduler.NotificationDelivered.Connect(
      [&](const platform::sdk::ScheduledNotification& n) { delivered.push_back(n.content.body); });
  scheduler.Schedule(Text("b"), 30);
  scheduler.Schedule(Text("a"), 10);
  scheduler.Schedule(Text("c"), 60);
  ASSERT_EQ(scheduler.Pending().size(), 3u);
  EXPECT_EQ(scheduler.Pending()[0].content.body, "a");
  EXPECT_DOUBLE_EQ(scheduler.Pending()[0].fireTime, 5010.0);

  // At 9 seconds even the 10 second notification is not due. The next 25 bring the total to 34,
  // past 10 and 30 but short of 60, so "a" and "b" arrive and "c" stays pending.
  driver.RunFor(9.0, 0.5);
  EXPECT_TRUE(delivered.empty());
  driver.RunFor(25.0, 0.5);
  EXPECT_EQ(delivered, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scheduler.Delivered().size(), 2u);
  EXPECT_EQ(scheduler.Pending().size(), 1u);
  scheduler.CancelAll();
  driver.RunFor(60.0, 1.0);
  EXPECT_EQ(delivered.size(), 2u) << "cancelled ones never come";
}

TEST(LocalNotificationSchedulerTest, TheListSurvivesARestartAndWhatFellDueMeanwhileIsDelivered) {
  TempFolder folder;
  {
    EngineDriver driver;
    LocalNotificationScheduler scheduler(folder.Path(), [] { return 1000.0; });
    scheduler.Initialize();
    scheduler.Schedule(Text("soon"), 100);
    scheduler.Schedule(Text("later"), 5000);
  }
  EngineDriver driver;
  // Between the two runs the clock goes from 1000 to 2000. "soon" was due at 1000 + 100 = 1100 and
  // is overdue, while "later" is due at 1000 + 5000 = 6000 and must stay pending.
  LocalNotificationScheduler again(folder.Path(), [] { return 2000.0; });
  std::vector<std::string> delivered;
  // Connected before Initialize, because overdue notifications are delivered inside that call. No
  // frame is run here, so a later connection would miss "soon".
  auto c = again.NotificationDelivered.Connect(
      [&](const platform::sdk::ScheduledNotification& n) { delivered.push_back(n.content.body); });
  again.Initialize();
  EXPECT_EQ(delivered, (std::vector<std::string>{"soon"}));
  const std::vector<platform::sdk::ScheduledNotification> pending = again.Pending();
  ASSERT_EQ(pending.size(), 1u);
  const auto& kept = pending[0];
  EXPECT_EQ(kept.content.body, "later");
  EXPECT_DOUBLE_EQ(kept.fireTime, 6000.0);
  EXPECT_EQ(kept.content.categoryId, "night");
  EXPECT_TRUE(std::get<bool>(kept.content.userInfo.at("night")));
  EXPECT_DOUBLE_EQ(std::get<double>(kept.content.userInfo.at("hours")), 0.5);
}

TEST(LocalNotificationSchedulerTest, AnUnreadableFileStartsEmpty) {
  TempFolder folder;
  // Broken JSON, valid JSON that is not an object, and an object whose "pending" has the wrong
  // type all count as unreadable.
  for (const char* text : {"{broken", "[1,2]", R"({"pending":{}})"}) {
    std::ofstream(folder.Path() / LocalNotificationScheduler::kFileName) << text;
    EngineDriver driver;
    LogCapture log;
    LocalNotificationScheduler scheduler(folder.Path(), [] { return 0.0; });
    scheduler.Initialize();
    EXPECT_TRUE(scheduler.Pending().empty()) << text;
    EXPECT_TRUE(log.Contains("unreadable")) << text;
    scheduler.Schedule(Text("x"), 5);
    // "x" was just scheduled in the same folder, yet a scheduler that was never initialised
    // reports nothing pending.
    EXPECT_EQ(LocalNotificationScheduler(folder.Path(), [] { return 0.0; }).Pending().size(), 0u)
        << "read only when initialised";
  }
}

TEST(LocalPushNotificationsTest, StartsOnlyWithConsentAndAWellFormedId) {
  struct Case {
    const char* appId;
    bool requiresConsent;
    bool consent;
    bool started;
  };
  // In order: consent needed but refused, consent given, upper case hex with no consent needed, an
  // id without dashes, and an id ending in "z", which is not a hex digit. Only the second and
  // third may start.
  for (const Case& c : {Case{"6f1c2a3e-0b7d-4e55-9a21-3c4d5e6f7a80", true, false, false},
                        Case{"6f1c2a3e-0b7d-4e55-9a21-3c4d5e6f7a80", true, true, true},
                        Case{"6F1C2A3E-0B7D-4E55-9A21-3C4D5E6F7A80", false, false, true},
                        Case{"6f1c2a3e0b7d4e559a213c4d5e6f7a80", true, true, false},
                        Case{"6f1c2a3e-0b7d-4e55-9a21-3c4d5e6f7a8z", true, true, false}}) {
    LocalPushNotifications push;
    PushSettings settings;
    settings.appId = c.appId;
    settings.requiresUserPrivacyConsent = c.requiresConsent;
    push.Init(settings);
    push.UserDidProvideConsent(c.consent);
    EXPECT_EQ(push.Started(), c.started) << c.appId << " " << c.consent;
    int opened = 0;
    auto connection = push.NotificationOpened.Connect([&](const PushNotification&) { ++opened; });
    EXPECT_EQ(push.Open(PushNotification{"t", "b", {{"k", "v"}}}), c.started);
    EXPECT_EQ(opened, c.started ? 1 : 0) << "a push before the start is dropped";
  }
}

}  // namespace
