#pragma once

// A communicator logged in over the scripted game server (a plain
// "user.login" with the script's pair), the API set up, and "Start" as the
// active scene.

#include <functional>

#include "game_server_script.h"
#include "server_client/trelk_client.h"
#include "platform/engine/scene_manager.h"
#include "services_fixture.h"

namespace services::testing {

class ConnectedTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    test_support::InitConfigFor(script.peer, "client-key-for-tests");
    communicator = server_client::TrelkCommunicator::Instance();
    ASSERT_NE(communicator, nullptr);
    communicator->RestoreConnectionAttempts = 0;
    communicator->SetAuthorizer([c = communicator](server_client::TrelkCommunicator::AuthResultHandler done) {
      auto data = std::make_shared<server_client::TrelkObject>();
      data->Set("login", "player-1");
      data->Set("auth", "pw-Zq9x-secret");
      c->Client()->SendRequest("user.login", data);
      done("ok", 501);
    });
    platform::engine::SceneManager::RegisterScene("Start", 0, [](const platform::engine::Scene&) {});
    platform::engine::SceneManager::LoadScene("Start");
    driver.Frame(0.0);
    // The fan-out on the bus, ahead of the modules, as in the game.
    server = std::make_shared<ServerService>(nullptr, nullptr);
    server_api::TrelkApi::Initialize();
    communicator->StartCommunicator(true);
    ASSERT_TRUE(Pump([&] { return communicator->LoggedIn(); })) << "login on loopback";
  }
  void TearDown() override {
    if (server) server->Dispose();
    server.reset();
  }
  bool Pump(const std::function<bool()>& done) { return test_support::PumpUntil(driver, done); }

  GameServerScript script;
  std::shared_ptr<ServerService> server;
  server_client::TrelkCommunicator* communicator = nullptr;
};

}  // namespace services::testing
