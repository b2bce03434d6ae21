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
#include "platform/sdk/analytics_sdk.h"
#include "server_api/trelk_api.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_table.h"
#include "services/ad_service.h"
#include "services/analytic_core.h"
#include "services/character_service.h"
#include "services/login_service.h"
#include "services/matchmaking_service.h"
#include "services/game_server_script.h"
#include "services/server_service.h"
#include "services/services_fixture.h"
#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"

namespace {

namespace engine = platform::engine;
using core::EventMessage;
using services::testing::BusCounter;
using services::testing::GameServerScript;

std::string N(std::string_view name) { return std::string(name); }

class GameStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables.Route("/tables/version.txt", "sample-1");
    for (const auto& name : test_support::DesignTableNames())
      tables.Route("/tables/" + name + ".json.gz",
                   test_support::HttpTestServer::Reply{200, test_support::ProjectTableGzip(name)});
  }
  void TearDown() override {
    Stop();
    ResetProcess();
  }

  // A fresh process: nothing of the last run but the data folder.
  static void ResetProcess() {
    services::testing::ServicesTest::ResetProcess();
    core::AppConfig::ResetProcessState();
    composition::StartSceneManager::ResetProcessState();
    server_client::TrelkTableBase::ResetVersion();
  }

  // Starts the game as the executable does, with the remote configuration
  // active and naming the scripted server and the table server.
  void Boot(int tutor) {
    ResetProcess();
    services::AdService::SetSdk(std::make_shared<platform::sdk::ScriptedAdsSdk>());
    services::MatchmakingService::SetSelectedCarSource([] { return std::optional<std::int32_t>(11); });
    services::ServerService::RemoteConfig remote = services::ServerService::AppConfigRemote();
    remote.isInitialized = [] { return true; };
    remote.init = [] {};
    remote.getDisabled = [] { return false; };
    remote.isLive = [] { return false; };
    remote.getNewConfig = [] { return nullptr; };
    remote.getConfig = [this] {
      auto config = server_client::TrelkObject::FromJSONString(
          R"({"client_key":"client-key-for-tests","auth_websocket":"unused","server_urls":[")" + script.Url() +
          R"("],"tables_path":[")" + tables.Url("/tables/") + R"("]})");
      return config;
    };
    services::ServerService::SetRemoteConfig(remote);
    engine::EngineConfig config;
    config.persistentDataPath = data.Path();
    driver.emplace(config);
    core::PlayerPrefsHelper::SetInt("tutor", tutor);
    composition::RegisterStartScene();
    engine::SceneManager::RegisterScene("Main", 1, [](const engine::Scene&) {});
    engine::SceneManager::RegisterScene("RaceLoader", 3, [](const engine::Scene&) {});
    bus.emplace(std::vector<std::string>{N(EventMessage::OnDataHasLoaded), N(EventMessage::OnTablesLoaded),
                                         N(EventMessage::OnTrelkConnected)});
    ASSERT_TRUE(engine::SceneManager::LoadScene(0));
    driver->Frame();
  }
  void Stop() {
    bus.reset();
    driver.reset();  // the engine's end tears the core down
  }
  bool RunUntil(const std::function<bool()>& done) {
    return test_support::RunFramesUntil(*driver, done, test_support::EngineDriver::kFrame, 4000);
  }
  std::string AnalyticsFile() const {
    std::ifstream in(data.Path() / platform::sdk::JsonLinesAnalyticsSdk::kFileName);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::ptrdiff_t At(const std::string& key) const {
    const auto keys = script.Keys();
    return std::find(keys.begin(), keys.end(), key) - keys.begin();
  }

  test_support::TempFolder data;
  test_support::HttpTestServer tables;
  GameServerScript script;
  std::optional<test_support::EngineDriver> driver;
  std::optional<BusCounter> bus;
};

TEST_F(GameStartTest, AFirstStartRegistersLoadsTheProfileOnceAndALaterStartUsesTheStoredPair) {
  Boot(0);
  ASSERT_TRUE(RunUntil([&] { return (*bus)[N(EventMessage::OnDataHasLoaded)] > 0; }));
  driver->RunFor(2.0);
  EXPECT_EQ((*bus)[N(EventMessage::OnDataHasLoaded)], 1);
  EXPECT_EQ((*bus)[N(EventMessage::OnTablesLoaded)], 1);
  EXPECT_TRUE(engine::SceneManager::IsSceneLoaded("Main")) << "the gate loads the menu";
  EXPECT_EQ(script.Count("auth.register"), 1);
  EXPECT_LT(At("auth.register"), At("user.login"));
  EXPECT_LT(At("user.login"), At("vars.getAll"));
  EXPECT_LT(At("vars.getAll"), At("attr.getAll"));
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
  for (const char* secret : {"pw-Zq9x-secret", "client-key-for-tests"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;

  // The next run of the game logs in with the pair it stored.
  Boot(0);
  ASSERT_TRUE(RunUntil([&] { return (*bus)[N(EventMessage::OnDataHasLoaded)] > 0; }));
  EXPECT_EQ(script.Count("auth.register"), 1) << "no second account";
  auto logins = script.Requests("user.login");
  ASSERT_GE(logins.size(), 2u);
  EXPECT_EQ(logins.back()->SafeGetString("auth", ""), "pw-Zq9x-secret");
}

TEST_F(GameStartTest, ASearchFromTheQueueToTheRaceLoader) {
  script.Set("attr.getAll", "ok", R"({"data":[{"key":"level","val":1},{"key":"raceCount","val":3}]})");
  script.Set("room.join", "ok",
             R"({"state":1,"roomID":9,"users":[{"id":501,"name":"Racer","isOwner":true},{"id":0,"isBot":true},)"
             R"({"id":0,"isBot":true},{"id":0,"isBot":true}]})");
  Boot(0);
  ASSERT_TRUE(RunUntil([&] { return (*bus)[N(EventMessage::OnDataHasLoaded)] > 0; }));
  // The menu's start button exists once the menu scene is there.
  ASSERT_TRUE(RunUntil([&] { return engine::SceneManager::IsSceneLoaded("Main"); }));
  driver->Frame();
  core::EventController::Invoke(EventMessage::StartMatchmakingClick);
  ASSERT_TRUE(RunUntil([&] { return script.Count("matchmaking.add") == 1; }));
  EXPECT_EQ(script.Requests("matchmaking.add")[0]->SafeGetValue<std::int32_t>("maxTime", 0), 1);
  script.Push("matchmaking.start", R"({"roomID":9,"users":[{"id":501,"name":"Racer","avatarID":2}]})");
  ASSERT_TRUE(RunUntil([&] { return engine::SceneManager::IsSceneLoaded("RaceLoader"); }));
  auto lineUp = core::GameController::Instance()->MatchmakingUsersData();
  ASSERT_NE(lineUp, nullptr);
  EXPECT_EQ(lineUp->roomName, "9");
  EXPECT_EQ(lineUp->botsCount, 3);
  ASSERT_EQ(lineUp->users.size(), 2u);
  EXPECT_EQ(lineUp->users[1].id, -1);
}

TEST_F(GameStartTest, ASoftRestartKeepsTheServicesAndTheModeAndLoadsTheProfileAgain) {
  Boot(0);
  ASSERT_TRUE(RunUntil([&] { return (*bus)[N(EventMessage::OnDataHasLoaded)] > 0; }));
  auto* main = core::MainController::Instance();
  auto attrs = main->AllAttrs();
  ASSERT_TRUE(core::DebugMode::InTestMode());

  core::Restarter::GoToStartScene();
  core::Restarter::GoToStartScene();  // ignored while the first is pending
  ASSERT_TRUE(RunUntil([&] { return (*bus)[N(EventMessage::OnDataHasLoaded)] > 1; }));
  driver->RunFor(2.0);
  EXPECT_EQ((*bus)[N(EventMessage::OnDataHasLoaded)], 2) << "the gate opens once per visit of Start";
  EXPECT_EQ(core::MainController::Instance(), main) << "the services survive";
  EXPECT_TRUE(core::DebugMode::InTestMode()) << "so does the mode";
  EXPECT_EQ(engine::Object::FindObjectsOfType<composition::StartSceneManager>().size(), 1u)
      << "a new preloader, one";
  EXPECT_EQ(script.Count("auth.register"), 1);
}

}  // namespace
