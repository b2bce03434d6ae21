/*
 * Takes each test to a logged-in client by fixed steps: configuration for the scripted peer, the
 * authorizer, the scene, the server service, the API and at last the communicator's start. It then
 * pumps frames until the login is seen and, for tests that ask for tables, until their loading is
 * over. Tear-down undoes the static table sources, which would otherwise outlive the fixture.
 */
#pragma once

// A communicator logged in over the scripted game server (a plain
// "user.login" with the script's pair), the API set up, and "Start" as the
// active scene.

#include <functional>

#include "game_server_script.h"
#include "server_client/trelk_client.h"
#include "platform/engine/scene_manager.h"
#include "server_api/trelk_tables.h"
#include "server_client/trelk_table.h"
#include "support/design_tables_fixture.h"
#include "support/http_test_server.h"
#include "services_fixture.h"

namespace services::testing {

class ConnectedTest : public ServicesTest {
 protected:
  // The project's design tables over HTTP, loaded on connection.
  virtual bool ServeTables() const { return false; }

  void SetUp() override {
    ServicesTest::SetUp();
    if (ServeTables()) {
      tables.Route("/tables/version.txt", "sample-1");
      for (const auto& name : test_support::DesignTableNames())
        tables.Route("/tables/" + name + ".json.gz",
                     test_support::HttpTestServer::Reply{200, test_support::ProjectTableGzip(name)});
      // The URL is copied into the function, which ignores its argument and gives the same address
      // each time.
      server_client::TrelkTableBase::SetTablesPathSource(
          [url = tables.Url("/tables/")](bool) -> std::optional<std::string> { return url; });
      // Captures this fixture, so TearDown has to clear the source before the object is destroyed.
      server_client::TrelkTableBase::SetPersistentFolderSource([this] { return data.Path(); });
    }
    test_support::InitConfigFor(script.peer, "client-key-for-tests");
    communicator = server_client::TrelkCommunicator::Instance();
    ASSERT_NE(communicator, nullptr);
    communicator->RestoreConnectionAttempts = 0;
    // Reports success with id 501 right after sending, without waiting for the reply. The pair has
    // to match the one GameServerScript checks, which answers noSuchUser to any other; 501 is also
    // the id it returns.
    communicator->SetAuthorizer([c = communicator](server_client::TrelkCommunicator::AuthResultHandler done) {
      auto data = std::make_shared<server_client::TrelkObject>();
      data->Set("login", "player-1");
      data->Set("auth", "pw-Zq9x-secret");
      c->Client()->SendRequest("user.login", data);
      c->Auth().SetUserID(501);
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
    if (ServeTables()) {
      // Ends on either Loaded or LoadingFailed, so getting past this means that loading is over,
      // not that it worked.
      ASSERT_TRUE(test_support::RunFramesUntil(driver, [] {
        const auto& t = server_api::TrelkApi::Tables();
        return t && (t->Loaded() || t->LoadingFailed());
      }, 0.0));
    }
  }
  void TearDown() override {
    // TearDown runs even when an assert stopped SetUp early, and then server may still be null.
    if (server) server->Dispose();
    server.reset();
    if (ServeTables()) {
      server_client::TrelkTableBase::ResetVersion();
      // These steps run while both sources are still set, giving open transfers frames to finish
      // in before the sources go.
      for (int i = 0; i < 20; ++i) test_support::StepWithTransfers(driver, 0.0);
      server_client::TrelkTableBase::SetTablesPathSource(nullptr);
      server_client::TrelkTableBase::SetPersistentFolderSource(nullptr);
    }
  }
  bool Pump(const std::function<bool()>& done) { return test_support::PumpUntil(driver, done); }

  test_support::HttpTestServer tables;
  GameServerScript script;
  std::shared_ptr<ServerService> server;
  server_client::TrelkCommunicator* communicator = nullptr;
};

}  // namespace services::testing
