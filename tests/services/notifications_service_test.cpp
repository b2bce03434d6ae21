/*
 * Checks the reminder rules and the service that schedules them, with wall time, chests and cars
 * replaced by values the tests set. The fixture loads a scripted profile, and a test then raises
 * application-pause events on the bus and reads what the notification runtime holds as pending.
 * Data must have loaded before the first pause, since that event is what sets the runtime up. Some
 * tests install their own runtime first, which the service then uses in place of making one. The
 * last test drives push notifications from a login reply through consent to an opened message.
 */
#include "services/notifications_service.h"

#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/wall_clock.h"
#include "meta_fixture.h"
#include "platform/sdk/localization_package.h"
#include "platform/sdk/local_notifications.h"
#include "platform/sdk/remote_config_analytics.h"
#include "services/car_data.h"
#include "services/push_notifications_manager.h"
#include "platform/sdk/push_notifications.h"
#include "platform/engine/game_object.h"
#include "services/velkor_player.h"

namespace services {
namespace {

namespace sdk = platform::sdk;
using core::EventController;
using core::EventMessage;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::sys_days;

// Both rules are static functions, so they are checked as tables without a fixture.
TEST(NotificationRulesTest, NightAndDefaultNames) {
  const auto day = sys_days{std::chrono::year{2026} / 3 / 4};
  struct Night {
    std::chrono::system_clock::duration at;
    bool night;
  };
  // The cases sit on both sides of the limits: 10:59 is night and 11:00 is day, 20:59 is day and
  // 21:00 is night. Daytime therefore includes its first minute and excludes 21:00.
  for (const Night& c : {Night{hours(7) + minutes(30), true}, Night{hours(22) + minutes(15), true},
                         Night{hours(11), false}, Night{hours(20) + minutes(59), false},
                         Night{hours(10) + minutes(59), true}, Night{hours(21), true}}) {
    EXPECT_EQ(NotificationsService::IsNight(day + c.at), c.night)
        << std::chrono::duration_cast<minutes>(c.at).count() << " minutes";
  }
  struct Name {
    const char* name;
    bool isDefault;
  };
  // A default name is "User" with digits before or after it. The bare word, letters in place of
  // digits, a lone dash and the empty string all count as names the player chose.
  for (const Name& c : {Name{"User123", true}, Name{"12User", true}, Name{"UserAbc", false}, Name{"Bob", false},
                        Name{"", false}, Name{"User", false}, Name{"User-", false}}) {
    EXPECT_EQ(NotificationsService::IsDefaultName(c.name), c.isDefault) << c.name;
  }
}

TEST(NotificationRulesTest, TheTwoComeBackSchedules) {
  // Only the ends, the sizes and one inner step are pinned. The 16-entry list runs from 23 hours
  // to 528 hours, which is 22 days, and is the one the pause tests below see scheduled. The
  // 33-entry list ends at 696 hours, or 29 days.
  const auto& old = NotificationsService::TimeSpans();
  ASSERT_EQ(old.size(), 16u);
  EXPECT_EQ(old.front(), hours(23));
  EXPECT_EQ(old.back(), hours(528));
  const auto& fresh = NotificationsService::NewTimeSpans();
  ASSERT_EQ(fresh.size(), 33u);
  EXPECT_EQ(fresh[9], hours(149));
  EXPECT_EQ(fresh[10], hours(168));
  EXPECT_EQ(fresh.back(), hours(696));
}

// Chest timers in seconds, one per slot. The default of -100 in each slot yields no chest
// reminder, so a test fills in just the slots it needs.
class FakeChests : public IChestService {
 public:
  std::vector<int> ChestTimes() const override { return times; }
  void Dispose() override {}
  std::vector<int> times{-100, -100, -100, -100};
};

// A garage whose car list starts empty, so car reminders appear only after Add. The selected car
// and the lookups return nothing, leaving CarData as the single source of cars.
class FakeGarage : public IGarageService {
 public:
  std::shared_ptr<ui::menus::CarData> GetSelectedCarData() override { return nullptr; }
  std::string GetRandomCarName() override { return ""; }
  std::shared_ptr<ui::menus::CarData> GetCarDataById(int) override { return nullptr; }
  std::vector<std::shared_ptr<ui::menus::CarData>> CarData() const override { return cars; }
  void Dispose() override {}
  // Times are seconds left and 0 means nothing is running. The values never count down by
  // themselves, so a reminder built later gets the same delay again.
  void Add(const std::string& name, int upgradeTime, std::array<int, 3> parts) {
    auto car = std::make_shared<ui::menus::CarData>();
    car->name = name;
    car->upgradeTime = upgradeTime;
    car->partInstallTimeLeft = parts;
    cars.push_back(car);
  }
  std::vector<std::shared_ptr<ui::menus::CarData>> cars;
};

// Owns the fakes and the service under test, and controls wall time through the now member.
class NotificationsTest : public testing::MetaGameTest {
 protected:
  static constexpr std::int64_t kNow = 1'772'611'200;  // 2026-03-04 08:00 UTC

  void SetUp() override {
    MetaGameTest::SetUp();
    // The clock reads the member on each call, so a test moves wall time by changing now. Engine
    // time is separate and moves only through the driver.
    core::WallClock::Set([this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); });
    // Full energy is 10 and one point takes 300 seconds to restore. The energy reminder is
    // computed from these two values and the player's attributes.
    script.Set("vars.getAll", "ok",
               R"({"data":[{"key":"user.energy","val":10},{"key":"vip.energy","val":5},)"
               R"({"key":"user.energyRestore","val":300}]})");
    // With 7 of 10 points and 100 seconds already gone, energy is full after 3 * 300 - 100 = 800
    // seconds.
    Attributes(7, kNow - 100);
    auto& terms = sdk::LocalizationPackage::Instance();
    for (int i = 1; i <= 5; ++i) {
      // The placeholders let a body show what was filled in: {0} is the player's name and {1} the
      // next level. Level 3 and the name Racer give "BackRacer L4" whichever of the five texts is
      // used.
      terms.SetTerm("en", "NOTIFICATIONS_USER_BACK_" + std::to_string(i), "Back{0} L{1}");
      terms.SetTerm("en", "NOTIFICATIONS_USER_BACK_" + std::to_string(i) + "_NONAME", "Anon{0} L{1}");
    }
    // Each of these terms translates to its own key, so a body found in the pending list tells
    // which reminder produced it.
    for (const char* key : {"NOTIFICATIONS_TITLE", "NOTIFICATIONS_LOGIN_FACEBOOK_TITLE", "NOTIFICATIONS_LOGIN_FACEBOOK",
                            "NOTIFICATIONS_RATE_APP_TITLE", "NOTIFICATIONS_RATE_APP", "NOTIFICATIONS_BUY_VIP_TITLE",
                            "NOTIFICATIONS_BUY_VIP", "NOTIFICATIONS_ENERGY_FULL_TITLE", "NOTIFICATIONS_ENERGY_FULL",
                            "NOTIFICATIONS_CHEST_OPENED_TITLE", "NOTIFICATIONS_CHEST_OPENED",
                            "NOTIFICATIONS_CHEST_OPENED_NONAME", "NOTIFICATIONS_CAR_UPGRADE_TITLE",
                            "NOTIFICATIONS_CAR_MATERIAL_TITLE"})
      terms.SetTerm("en", key, key);
    // {2} is the car's name, which shows which car a reminder was built for.
    terms.SetTerm("en", "NOTIFICATIONS_CAR_UPGRADE", "upgrade {2}");
    terms.SetTerm("en", "NOTIFICATIONS_CAR_MATERIAL", "part {2}");
    core::LocalizationController::SetLanguage("", "en", false, true);
    core::PlayerPrefsHelper::SetString("name", "Racer");
    Velkor::Player::SetName("Racer");
    // Created last, after the profile script, texts, language and name are in place.
    service = std::make_shared<NotificationsService>(chests, garage, character);
  }
  void TearDown() override {
    // The service goes before the base fixture takes down what it was built on.
    service.reset();
    // The terms live in a process-wide package and would otherwise reach the next test.
    sdk::LocalizationPackage::Instance().Clear();
    MetaGameTest::TearDown();
  }
  // Replaces the whole scripted attribute reply. It has no effect on a profile already loaded, so
  // call it before LoadProfile or follow it with Refresh.
  void Attributes(int energy, std::int64_t energyTS) {
    script.Set("attr.getAll", "ok",
               R"({"data":[{"key":"level","val":3},{"key":"energy","val":)" + std::to_string(energy) +
                   R"(},{"key":"energyTS","val":)" + std::to_string(energyTS) + "}]}");
  }
  void Pause(bool paused) { EventController::Invoke(EventMessage::OnApplicationPause, paused); }
  // The pending notifications' bodies with their delays in seconds.
  std::vector<std::pair<std::string, double>> Bodies(const sdk::ILocalNotifications& runtime) const {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& n : runtime.Pending()) out.emplace_back(n.content.body, n.fireTime);
    return out;
  }
  // Matches the start of the body, so a prefix also counts longer bodies that begin with it. The
  // plain chest key would count the _NONAME text too.
  int CountBody(const sdk::ILocalNotifications& runtime, const std::string& prefix) const {
    int n = 0;
    for (const auto& p : runtime.Pending()) n += p.content.body.rfind(prefix, 0) == 0;
    return n;
  }

  std::int64_t now = kNow;
  std::shared_ptr<FakeChests> chests = std::make_shared<FakeChests>();
  std::shared_ptr<FakeGarage> garage = std::make_shared<FakeGarage>();
  std::shared_ptr<NotificationsService> service;
};

TEST_F(NotificationsTest, RemindersAreScheduledOnPauseKeptInTheDataFolderAndListed) {
  // The first slot above 6 seconds in slot order wins, not the shortest timer. 5 is too short, so
  // 7200 is taken although 600 would end sooner.
  chests->times = {5, 7200, 600, -100};
  // Hatch has a part due in 900 seconds and no upgrade; Coupe has a part due in 300 and an upgrade
  // in 1000. One part reminder is made for the whole garage, for the smaller time.
  garage->Add("Hatch", 0, {0, 0, 900});
  garage->Add("Coupe", 1000, {300, 0, 0});
  Pause(true);
  EXPECT_EQ(sdk::ILocalNotifications::Current(), nullptr) << "nothing before the data has loaded";

  LoadProfile();
  EventController::Invoke(EventMessage::OnDataHasLoaded);
  auto runtime = sdk::ILocalNotifications::Current();
  ASSERT_NE(runtime, nullptr);
  ASSERT_TRUE(runtime->Initialized());
  EXPECT_TRUE(runtime->Pending().empty());

  Pause(true);
  // Pending comes ordered by fire time, which the indexes below rely on: part at 300, energy at
  // 800, upgrade at 1000, chest at 7200, social login at 10800 seconds.
  const auto pending = runtime->Pending();
  // 16 come-backs, social login, rating, VIP, energy, a chest, an upgrade and the nearest part.
  ASSERT_EQ(pending.size(), 23u);
  EXPECT_EQ(CountBody(*runtime, "BackRacer L4"), 16) << "named, with the next level";
  const double start = static_cast<double>(kNow);
  EXPECT_DOUBLE_EQ(pending.front().fireTime, start + 300) << "the nearest part, of the second car";
  EXPECT_EQ(pending.front().content.body, "part Coupe");
  EXPECT_EQ(pending[1].content.body, "NOTIFICATIONS_ENERGY_FULL");
  EXPECT_DOUBLE_EQ(pending[1].fireTime, start + 3 * 300 - 100);
  EXPECT_EQ(pending[2].content.body, "upgrade Coupe");
  EXPECT_EQ(pending[3].content.body, "NOTIFICATIONS_CHEST_OPENED") << "the first chest above 6 seconds";
  EXPECT_DOUBLE_EQ(pending[3].fireTime, start + 7200);
  EXPECT_EQ(pending[4].content.body, "NOTIFICATIONS_LOGIN_FACEBOOK");
  EXPECT_DOUBLE_EQ(pending[4].fireTime, start + 3 * 3600);
  EXPECT_DOUBLE_EQ(pending.back().fireTime, start + 528 * 3600);
  const auto& info = pending[3].content.userInfo;
  EXPECT_EQ(std::get<std::string>(info.at("text")), "NOTIFICATIONS_CHEST_OPENED");
  // The delay is also stored in hours: 7200 / 3600 = 2. Added to the 08:00 start it gives 10:00,
  // which is still before the 11:00 limit and so counts as night.
  EXPECT_DOUBLE_EQ(std::get<double>(info.at("hours")), 2.0);
  EXPECT_TRUE(std::get<bool>(info.at("night"))) << "10:00 UTC";
  EXPECT_EQ(pending[3].content.categoryId, NotificationsService::kNightCategory);
  EXPECT_FALSE(std::get<bool>(pending[4].content.userInfo.at("night"))) << "11:00 UTC";

  // Kept in the data folder: another scheduler over it lists the same set.
  sdk::LocalNotificationScheduler reread(data.Path(), [] { return static_cast<double>(kNow); });
  reread.Initialize();
  EXPECT_EQ(reread.Pending().size(), 23u);

  // Resumed five minutes later: cancelled and built again from then.
  now += 300;
  // Wall time was moved above; this moves the engine by the same 300 seconds. That reaches the
  // part reminder at 300 but not the energy one at 800.
  driver.Frame(300.0);
  EXPECT_EQ(runtime->Delivered().size(), 1u) << "the part was due";
  Pause(false);
  EXPECT_TRUE(runtime->Delivered().empty()) << "delivered ones are cleared";
  // The count is 23 again because the fake garage still reports 300 seconds for the part, and
  // energy is still 3 * 300 - 400 = 500 seconds from full.
  ASSERT_EQ(runtime->Pending().size(), 23u);
  EXPECT_DOUBLE_EQ(runtime->Pending().back().fireTime, start + 300 + 528 * 3600);
}

TEST_F(NotificationsTest, TheSchedulerDeliversOnTheEngineClockAndAnOpenedOneIsReported) {
  auto second = std::make_shared<sdk::ScriptedRemoteConfigAnalytics>();
  // A second analytics receiver, used to check that an opened notification is reported to both.
  sdk::IRemoteConfigAnalytics::Current() = second;
  // The clock is fixed at 1000, so fire times are exact, while delivery follows the driver's
  // frames.
  auto scheduler = std::make_shared<sdk::LocalNotificationScheduler>(data.Path(), [] { return 1000.0; });
  // Must be in place before InitNotifications, which then works with this scheduler.
  sdk::ILocalNotifications::Current() = scheduler;
  service->InitNotifications();
  std::vector<int> delivered;
  auto connection = scheduler->NotificationDelivered.Connect([&](const sdk::ScheduledNotification& n) {
    delivered.push_back(n.id);
  });
  // A zero delay is raised to 120 seconds, giving a fire time of 1120. The 600-second one is above
  // the minimum and keeps its delay.
  service->CreateNotification(std::chrono::seconds(0), "T", "short");
  service->CreateNotification(std::chrono::seconds(600), "T", "long");
  service->CreateNotification(std::chrono::seconds(60), "T", "");
  ASSERT_EQ(scheduler->Pending().size(), 2u) << "an empty body is not scheduled";
  EXPECT_DOUBLE_EQ(scheduler->Pending().front().fireTime, 1000.0 + 120) << "two minutes at least";

  // Stops one second short of the 120-second minimum, then runs two more to pass it. The long
  // reminder stays pending.
  driver.RunFor(119.0, 1.0);
  EXPECT_TRUE(delivered.empty());
  driver.RunFor(2.0, 1.0);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(scheduler->Pending().size(), 1u);
  ASSERT_TRUE(scheduler->Open(delivered[0]));
  EXPECT_EQ(Events("push_open", "test_newpush"), (std::vector<std::string>{"False"})) << "as text, like the second one";
  ASSERT_EQ(second->events.size(), 1u);
  EXPECT_EQ(second->events[0], std::make_tuple(std::string("push_open"), std::string("test_newpush"), std::string("False")));
}

TEST_F(NotificationsTest, NoNamesMissingTextsAndEnergyAboveFull) {
  auto scripted = std::make_shared<sdk::ScriptedLocalNotifications>();
  sdk::ILocalNotifications::Current() = scripted;
  // "User" followed by digits is a default name, so the service treats the player as unnamed and
  // picks the _NONAME texts.
  Velkor::Player::SetName("User4711");
  Attributes(14, kNow);  // above the full 10
  // An empty translation stands for an untranslated text here; the rating reminder must then
  // disappear instead of showing a placeholder.
  sdk::LocalizationPackage::Instance().SetTerm("en", "NOTIFICATIONS_RATE_APP", "");
  chests->times = {7200, -100, -100, -100};
  LoadProfile();
  EventController::Invoke(EventMessage::OnDataHasLoaded);
  EXPECT_EQ(scripted->cancels, 1) << "initialising clears";
  Pause(true);
  EXPECT_EQ(CountBody(*scripted, "Anon L4"), 16) << "no-name texts with an empty name";
  EXPECT_EQ(CountBody(*scripted, "NOTIFICATIONS_CHEST_OPENED_NONAME"), 1);
  EXPECT_EQ(CountBody(*scripted, "NOTIFICATIONS_ENERGY_FULL"), 0) << "above full: nothing to wait for";
  EXPECT_EQ(CountBody(*scripted, "null"), 0) << "an untranslated text is left out";
  // 16 come-backs, the chest, the social login and VIP make 19. Rating has no text, energy is
  // already full and the garage is empty.
  EXPECT_EQ(scripted->pending.size(), 16u + 1 + 1 + 1);

  // Exactly 10 of 10 is the boundary, where nothing is left to restore either. Refresh is needed
  // for the service to see the new attributes.
  Attributes(10, kNow);
  Refresh();
  Pause(false);
  EXPECT_EQ(CountBody(*scripted, "NOTIFICATIONS_ENERGY_FULL"), 0) << "exactly full";
  // One cancel when the data loaded, one on pause and one on resume: each rebuild clears the old
  // set first, or reminders would pile up.
  EXPECT_EQ(scripted->cancels, 3);
}

}  // namespace
}  // namespace services

namespace services {
namespace {

TEST_F(NotificationsTest, PushesStartWithTheLoginsConsentAndOpenedOnesAreReported) {
  // Installed before the manager component exists, because the manager configures whichever
  // implementation is current.
  auto push = std::make_shared<sdk::LocalPushNotifications>();
  sdk::IPushNotifications::Current() = push;
  platform::engine::GameObject::Create("Push")->AddComponent<PushNotificationsManager>();
  // A frame without elapsed time lets the new component start; the settings below are filled by
  // then.
  driver.Frame(0.0);
  EXPECT_EQ(push->Settings().appId, PushNotificationsManager::AppId());
  EXPECT_TRUE(push->Settings().requiresUserPrivacyConsent);
  EXPECT_FALSE(push->Started()) << "idle until consent";
  EXPECT_FALSE(push->Open(sdk::PushNotification{}));

  // A login with the terms accepted hands over the consent and the id.
  core::PlayerPrefsHelper::SetInt("policy", 1);
  server->ProcessTrelkMessage("user.login", "ok",
                              server_client::TrelkObject::FromJSONString(R"({"id":501,"connectionID":"c-9"})"), 1);
  EXPECT_EQ(push->ExternalUserId(), "501");
  ASSERT_TRUE(push->Started());
  // The same call returned false before consent. Now it succeeds, and the extra data is reported
  // as one string of key=value pairs in braces.
  ASSERT_TRUE(push->Open(sdk::PushNotification{"t", "b", {{"a", "1"}, {"b", "x"}}}));
  EXPECT_EQ(Events("Notify received", "payload"), (std::vector<std::string>{"{a=1,b=x}"}));
  EXPECT_EQ(Events("Notify received", "type"), (std::vector<std::string>{"push"}));
  EXPECT_EQ(PushNotificationsManager::ToDebugString({}), "{}");
}

}  // namespace
}  // namespace services
