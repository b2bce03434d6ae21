// The game's start, headless, through the real composition root against the
// scripted game server and the project's design tables over HTTP.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "composition/start_scene.h"
#include "composition/start_scene_manager.h"
#include "core/coroutine_controller.h"
#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "core/restarter.h"
#include "interfaces/ui/menus/i_main_scene_logic.h"
#include "platform/engine/scene_manager.h"
#include "platform/sdk/ads_sdk.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/local_notifications.h"
#include "platform/sdk/push_notifications.h"
#include "server_api/trelk_api.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_table.h"
#include "services/ad_service.h"
#include "services/analytic_core.h"
#include "services/character_service.h"
#include "services/login_service.h"
#include "services/garage_service.h"
#include "services/matchmaking_service.h"
#include "services/meta_fixture.h"
#include "platform/engine/settings_store.h"
#include "services/car_data.h"
#include "services/game_server_script.h"
#include "services/server_service.h"
#include "services/services_fixture.h"
#include "app/scripted_server_game.h"
#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"

namespace {

namespace engine = platform::engine;
using core::EventMessage;
using services::testing::GameServerScript;

using GameStartTest = test_support::ScriptedServerGame;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t CountIn(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Runs the game twice against one script. The first run must create an account and load its
// profile in a fixed order; the second must log in with what the first one stored.
TEST_F(GameStartTest, AFirstStartRegistersLoadsTheProfileOnceAndALaterStartUsesTheStoredPair) {
  Boot(0);
  ASSERT_TRUE(RunUntil([&] { return Bus(EventMessage::OnDataHasLoaded) > 0; }));
  // The wait above ends at the first event. Two more seconds give a repeated load time to show,
  // which the exact counts below would then catch.
  driver->RunFor(2.0);
  EXPECT_EQ(Bus(EventMessage::OnDataHasLoaded), 1);
  EXPECT_EQ(Bus(EventMessage::OnTablesLoaded), 1);
  EXPECT_TRUE(engine::SceneManager::IsSceneLoaded("Main")) << "the gate loads the menu";
  EXPECT_EQ(script.Count("auth.register"), 1);
  EXPECT_LT(At("auth.register"), At("user.login"));
  EXPECT_LT(At("user.login"), At("vars.getAll"));
  EXPECT_LT(At("vars.getAll"), At("attr.getAll"));
  // Cars and chests must each follow the attributes, but their order between themselves is left
  // open.
  EXPECT_LT(At("attr.getAll"), At("action.run/car.get"));
  EXPECT_LT(At("attr.getAll"), At("action.run/chest.get"));
  EXPECT_EQ(script.Count("action.run/user.setAvatar"), 1) << "a new account gets the default avatar";
  ASSERT_NE(composition::StartSceneManager::Instance(), nullptr);
  EXPECT_FLOAT_EQ(composition::StartSceneManager::Instance()->Progress(), 1.0f);
  EXPECT_TRUE(core::DebugMode::InTestMode()) << "the remote switch said test";
  Stop();

  const std::string file = AnalyticsFile();
  for (const char* event : {"\"App started\"", "\"Server connect\"", "\"Server register\"", "\"Server login\"",
                            "\"Data loaded\"", "\"Preloader shown\""})
    EXPECT_NE(file.find(event), std::string::npos) << event;
  // The first of these is the password that the second run sends at login, as checked at the end
  // of this test; neither string may appear in the analytics file.
  for (const char* secret : {"pw-Zq9x-secret", "client-key-for-tests"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  EXPECT_NE(file.find(R"("kind":"userProperty","name":"name","value":"User501")"), std::string::npos)
      << "the new account's name";

  // The next run of the game logs in with the pair it stored.
  Boot(0);
  ASSERT_TRUE(RunUntil([&] { return Bus(EventMessage::OnDataHasLoaded) > 0; }));
  // The script's record spans both runs, so a count still at 1 means that the second run
  // registered nobody.
  EXPECT_EQ(script.Count("auth.register"), 1) << "no second account";
  auto logins = script.Requests("user.login");
  // One login from each run is needed; with fewer, back() below could be the first run's request
  // and prove nothing about the stored pair.
  ASSERT_GE(logins.size(), 2u);
  EXPECT_EQ(logins.back()->SafeGetString("auth", ""), "pw-Zq9x-secret");
}

// The player has two cars and chose the second in the garage while the
// first is in an upgrade: the search goes out with the chosen one.
TEST_F(GameStartTest, ASearchFromTheQueueToTheRaceLoaderWithTheSelectedCar) {
  script.Set("attr.getAll", "ok", R"({"data":[{"key":"level","val":1},{"key":"raceCount","val":3}]})");
  services::testing::ScriptCar inUpgrade{901, 11};
  // An hour left on the upgrade keeps the first car busy for the whole test.
  inUpgrade.upgradeTimeLeft = 3600;
  const services::testing::ScriptCar chosen{902, 12};
  script.Set("action.run/car.get", "ok",
             R"({"actionID":"car.get","blueprints":[],"materials":[],"cars":[)" + inUpgrade.Json() + "," +
                 chosen.Json() + "]}");
  // One player and three bots share the room, which is where the bot count of 3 expected at the
  // end comes from.
  script.Set("room.join", "ok",
             R"({"state":1,"roomID":9,"users":[{"id":501,"name":"Racer","isOwner":true},{"id":0,"isBot":true},)"
             R"({"id":0,"isBot":true},{"id":0,"isBot":true}]})");
  // The setting names the car by 12, the second number of its ScriptCar, while the search must
  // send 902, the first. Sending the stored value as it stands would fail the carID check.
  Boot(0, false, [] { engine::SettingsStore::Current().SetInt(services::GarageService::kSelectedCarKey, 12); });
  ASSERT_TRUE(RunUntil([&] { return Bus(EventMessage::OnDataHasLoaded) > 0; }));
  // The menu's start button exists once the menu scene is there.
  ASSERT_TRUE(RunUntil([&] { return engine::SceneManager::IsSceneLoaded("Main"); }));
  // The search takes the car selected at that moment, so the test waits until the stored choice
  // has resolved to car 902 before it starts one.
  ASSERT_TRUE(RunUntil([] {
    auto car = core::GameController::Instance()->GetSelectedCarData();
    return car && car->trelkId == 902;
  }));
  // Raises the start button's event directly on the bus, so no menu view has to be tapped.
  core::EventController::Invoke(EventMessage::StartMatchmakingClick);
  ASSERT_TRUE(RunUntil([&] { return script.Count("matchmaking.add") == 1; }));
  const auto add = script.Requests("matchmaking.add")[0];
  EXPECT_EQ(add->SafeGetValue<std::int32_t>("carID", 0), 902) << "the selected car, not the first owned";
  EXPECT_EQ(add->SafeGetValue<std::int32_t>("maxTime", 0), 1);
  script.Push("matchmaking.start", R"({"roomID":9,"users":[{"id":501,"name":"Racer","avatarID":2}]})");
  ASSERT_TRUE(RunUntil([&] { return engine::SceneManager::IsSceneLoaded("RaceLoader"); }));
  auto lineUp = core::GameController::Instance()->MatchmakingUsersData();
  ASSERT_NE(lineUp, nullptr);
  EXPECT_EQ(lineUp->roomName, "9");
  EXPECT_EQ(lineUp->botsCount, 3);
  // The push names one user, yet the line-up holds two entries, and the second carries the id -1.
  // The size is asserted first because the next line indexes into the list.
  ASSERT_EQ(lineUp->users.size(), 2u);
  EXPECT_EQ(lineUp->users[1].id, -1);
}

// Restarts the game without ending the engine, then drops the connection. It tells apart what must
// survive (services, test mode, account) from what must happen again (the preloader, one login,
// one profile load).
TEST_F(GameStartTest, ASoftRestartKeepsTheServicesAndTheModeAndLoadsTheProfileAgain) {
  Boot(0);
  ASSERT_TRUE(RunUntil([&] { return Bus(EventMessage::OnDataHasLoaded) > 0; }));
  // Kept to compare after the restart: the same pointer shows that the controller was not
  // replaced.
  auto* main = core::MainController::Instance();
  auto attrs = main->AllAttrs();
  ASSERT_TRUE(core::DebugMode::InTestMode());
  EXPECT_EQ(services::LoginService::Begun(), 1);
  EXPECT_EQ(services::LoginService::StillHooked(), 0) << "the login is through";

  core::Restarter::GoToStartScene();
  core::Restarter::GoToStartScene();  // ignored while the first is pending
  ASSERT_TRUE(RunUntil([&] { return Bus(EventMessage::OnDataHasLoaded) > 1; }));
  // Had the second restart request been queued instead of ignored, its extra load would have time
  // to arrive here and push the count past 2.
  driver->RunFor(2.0);
  EXPECT_EQ(Bus(EventMessage::OnDataHasLoaded), 2) << "the gate opens once per visit of Start";
  EXPECT_EQ(core::MainController::Instance(), main) << "the services survive";
  EXPECT_TRUE(core::DebugMode::InTestMode()) << "so does the mode";
  EXPECT_EQ(engine::Object::FindObjectsOfType<composition::StartSceneManager>().size(), 1u)
      << "a new preloader, one";
  EXPECT_EQ(script.Count("auth.register"), 1);
  // Begun() counts from the first boot: one login there plus one for the restart makes 2, although
  // the restart was requested twice.
  EXPECT_EQ(services::LoginService::Begun(), 2) << "one client start for the restart";
  EXPECT_EQ(services::LoginService::StillHooked(), 0);

  // A later loss is the one client's: no stale login reports it as its own.
  const int failedLogins = static_cast<int>(CountIn(AnalyticsFile(), R"("result":"fail")"));
  // The count of failed logins is taken before the drop, so the last check measures only what the
  // drop adds.
  script.peer.Server().DropAll();
  // Recovery may show as a further profile load or as a further connection; either one ends the
  // wait.
  ASSERT_TRUE(RunUntil([&] { return Bus(EventMessage::OnDataHasLoaded) > 2 || Bus(EventMessage::OnTrelkConnected) > 2; }));
  driver->RunFor(1.0);
  EXPECT_EQ(Bus(EventMessage::OnGameConnectionFailed), 0);
  EXPECT_EQ(static_cast<int>(CountIn(AnalyticsFile(), R"("result":"fail")")), failedLogins);
}

// The process keeps the ads, push and local-notification providers past the
// game: once the game has ended, nothing the services and components hooked
// on them is still there to call into what has gone.
TEST_F(GameStartTest, TheProvidersTheGameHooksHearNobodyOnceItHasEnded) {
  namespace sdk = platform::sdk;
  // The test holds its own shared pointers, so the providers outlive the game and can still be
  // questioned after Stop().
  auto ads = std::make_shared<sdk::ScriptedAdsSdk>();
  auto push = std::make_shared<sdk::LocalPushNotifications>();
  auto local = std::make_shared<sdk::LocalNotificationScheduler>();
  Boot(0, false, [&] {
    services::AdService::SetSdk(ads);
    sdk::IPushNotifications::Current() = push;
    sdk::ILocalNotifications::Current() = local;
  });
  // Loaded data alone is not enough: the local notifications must be initialized as well before
  // their handlers are counted.
  ASSERT_TRUE(RunUntil([&] { return Bus(EventMessage::OnDataHasLoaded) > 0 && local->Initialized(); }));

  auto& e = ads->Events;
  // Pairs a count of the handlers on one provider with a way to raise its events, so that all
  // three providers go through the same checks.
  struct Case {
    const char* provider;
    std::function<std::size_t()> handlers;
    std::function<void()> report;
  };
  // The lambdas capture by reference and count anew at each call, so one table serves both before
  // and after the game ends.
  const Case cases[] = {
      {"ads",
       [&] {
         // The counts are unsigned and cannot cancel out: a sum of 0 means that each of these ten
         // events has no handler, while a sum above 0 needs just one.
         return e.RewardedVideoAvailabilityChanged.Count() + e.RewardedVideoAdRewarded.Count() +
                e.RewardedVideoAdShowFailed.Count() + e.RewardedVideoAdOpened.Count() +
                e.InterstitialAdReady.Count() + e.InterstitialAdOpened.Count() + e.InterstitialAdClosed.Count() +
                e.InterstitialAdLoadFailed.Count() + e.BannerAdLoaded.Count() + e.BannerAdLoadFailed.Count();
       },
       [&] {
         e.RewardedVideoAvailabilityChanged.Raise(true);
         e.RewardedVideoAdRewarded.Raise("placement");
         e.InterstitialAdReady.Raise();
         e.InterstitialAdOpened.Raise();
         e.InterstitialAdClosed.Raise();
       }},
      {"push", [&] { return push->NotificationOpened.Count(); },
       [&] { push->NotificationOpened.Raise(sdk::PushNotification{"title", "body", {}}); }},
      {"local notifications", [&] { return local->NotificationOpened.Count() + local->PushTokenReceived.Count(); },
       [&] {
         local->NotificationOpened.Raise(sdk::ScheduledNotification{});
         local->PushTokenReceived.Raise("token");
       }},
  };
  // Without this check the zero counts after Stop() would also pass if nothing had ever been
  // hooked.
  for (const Case& c : cases) EXPECT_GT(c.handlers(), 0u) << c.provider << " is heard while the game runs";
  Stop();
  for (const Case& c : cases) {
    EXPECT_EQ(c.handlers(), 0u) << c.provider;
    // Raised after the count, so a handler left behind is first reported by name and then actually
    // called.
    c.report();  // reaches nobody
  }
  // These slots belong to the process, not to the game, so they are emptied to keep this test's
  // providers out of later tests.
  sdk::IPushNotifications::Current().reset();
  sdk::ILocalNotifications::Current().reset();
}

}  // namespace
