#pragma once

// The game started as the executable starts it (the real composition root
// and registrations), headless on the fixed clock, against the scripted game
// server and the project's design tables over HTTP. With the game's scenes
// the menu, the showroom and the race loaders are the real ones; without,
// "Main" and "RaceLoader" are empty stand-ins.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/journey.h"
#include "core/app_config.h"
#include "composition/start_scene.h"
#include "composition/start_scene_manager.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/scene_manager.h"
#include "platform/sdk/ads_sdk.h"
#include "platform/sdk/analytics_sdk.h"
#include "server_client/trelk_table.h"
#include "services/ad_service.h"
#include "services/game_server_script.h"
#include "services/server_service.h"
#include "services/services_fixture.h"
#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "support/http_test_server.h"

namespace test_support {

class ScriptedServerGame : public ::testing::Test {
 protected:
  void SetUp() override {
    tables.Route("/tables/version.txt", "sample-1");
    for (const auto& name : DesignTableNames())
      tables.Route("/tables/" + name + ".json.gz", HttpTestServer::Reply{200, ProjectTableGzip(name)});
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

  // Starts the game with the remote configuration active and naming the
  // scripted server and the table server; `before` runs once the engine is
  // up, before "Start" loads (settings of an earlier run, say).
  void Boot(int tutor, bool gameScenes = false, const std::function<void()>& before = {}) {
    ResetProcess();
    services::AdService::SetSdk(std::make_shared<platform::sdk::ScriptedAdsSdk>());
    services::ServerService::RemoteConfig remote = services::ServerService::AppConfigRemote();
    remote.isInitialized = [] { return true; };
    remote.init = [] {};
    remote.getDisabled = [] { return false; };
    remote.isLive = [] { return false; };
    remote.getNewConfig = [] { return nullptr; };
    remote.getConfig = [this] {
      return server_client::TrelkObject::FromJSONString(
          R"({"client_key":"client-key-for-tests","auth_websocket":"unused","server_urls":[")" + script.Url() +
          R"("],"tables_path":[")" + tables.Url("/tables/") + R"("]})");
    };
    services::ServerService::SetRemoteConfig(remote);
    platform::engine::EngineConfig config;
    config.persistentDataPath = data.Path();
    config.streamingAssetsPath = BuildPackageFolder();
    driver.emplace(config);
    core::PlayerPrefsHelper::SetInt("tutor", tutor);
    if (before) before();
    if (gameScenes) {
      app::RegisterGameScenes();
    } else {
      composition::RegisterStartScene();
      platform::engine::SceneManager::RegisterScene("Main", 1, [](const platform::engine::Scene&) {});
      platform::engine::SceneManager::RegisterScene("RaceLoader", 3, [](const platform::engine::Scene&) {});
    }
    bus.emplace(std::vector<std::string>{std::string(core::EventMessage::OnDataHasLoaded),
                                         std::string(core::EventMessage::OnTablesLoaded),
                                         std::string(core::EventMessage::OnTrelkConnected),
                                         std::string(core::EventMessage::OnGameConnectionFailed)});
    ASSERT_TRUE(platform::engine::SceneManager::LoadScene(0));
    driver->Frame();
  }
  void Stop() {
    bus.reset();
    driver.reset();  // the engine's end tears the core down
  }
  bool RunUntil(const std::function<bool()>& done, int frames = 4000) {
    return RunFramesUntil(*driver, done, EngineDriver::kFrame, frames);
  }
  int Bus(std::string_view name) const { return (*bus)[std::string(name)]; }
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

  TempFolder data;
  HttpTestServer tables;
  services::testing::GameServerScript script;
  std::optional<EngineDriver> driver;
  std::optional<services::testing::BusCounter> bus;
};

}  // namespace test_support
