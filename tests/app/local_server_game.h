#pragma once

// The game against an in-process local game server, as play.sh runs the two:
// the server on a loopback port with a file database, the game's server
// configuration written for it, and a fresh engine of the game per start.

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/journey.h"
#include "core/app_config.h"
#include "composition/start_scene_manager.h"
#include "game_server/game_server.h"
#include "platform/engine/application.h"
#include "platform/sdk/ads_sdk.h"
#include "server_client/trelk_table.h"
#include "services/ad_service.h"
#include "services/services_fixture.h"
#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "support/project_files.h"

namespace test_support {

class LocalServerGame {
 protected:
  void StartServer(const std::string& clientKey,
                   const std::function<void(game_server::ServerSettings&)>& adjust = {}) {
    game_server::ServerSettings settings;
    settings.tablesDir = TablesServerFolder();
    settings.dbPath = (serverData.Path() / "game_server.db").string();
    settings.clientKey = clientKey;
    if (adjust) adjust(settings);
    server.emplace(settings);
    server->Start();
    config = serverData.Path() / "server_config.json";
    std::ofstream(config) << server->ClientConfigJson();
  }

  // One start of the game: the process's game state reset, a fresh engine
  // on the fixed clock, every scene of the game registered.
  void StartGame() {
    driver.reset();
    ResetProcess();
    core::AppConfig::SetServerConfigPath(config);
    services::AdService::SetSdk(std::make_shared<platform::sdk::ScriptedAdsSdk>());
    platform::engine::EngineConfig engineConfig;
    engineConfig.persistentDataPath = gameData.Path();
    engineConfig.streamingAssetsPath = PackageFolder();
    engineConfig.maximumDeltaTime = 1.0f / 3.0f;
    driver.emplace(engineConfig);
    platform::engine::Application::SetTargetFrameRate(60);
    app::RegisterGameScenes();
  }

  void StopAll() {
    driver.reset();
    ResetProcess();
    core::AppConfig::SetServerConfigPath({});
    if (server) server->Stop();
  }

  static void ResetProcess() {
    services::testing::ServicesTest::ResetProcess();
    core::AppConfig::ResetProcessState();
    composition::StartSceneManager::ResetProcessState();
    server_client::TrelkTableBase::ResetVersion();
  }

  TempFolder serverData;
  TempFolder gameData;
  std::filesystem::path config;
  std::optional<game_server::GameServer> server;
  std::optional<EngineDriver> driver;
};

}  // namespace test_support
