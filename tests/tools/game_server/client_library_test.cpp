// The game's client library against the real server: registration, login,
// the design tables over HTTP with their cache, attributes, variables and
// the logic-tree mirror.

#include <gtest/gtest.h>

#include "protocol_client.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_user_attr.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"
#include "server_client/game_run.h"
#include "server_client/logic_manager.h"
#include "server_client/trelk_analytics.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_table.h"
#include "support/design_tables_fixture.h"

namespace game_server::testing {
namespace {

using server_api::TrelkApi;
using server_client::TrelkAuthCommunicator;
using server_client::TrelkCommunicator;
using server_client::TrelkConfig;
using test_support::EngineDriver;
using test_support::PumpUntil;

// The server lives as long as the fixture, while StartGame and StopGame bring the client up and
// down around it. A second StartGame in the same test therefore acts as a restart of the game
// against the same accounts.
class ClientLibraryTest : public ::testing::Test {
 protected:
  ClientLibraryTest() : server(TestSettings(), {}, log.Sink()) { server.Start(); }

  // Runs after a failed assertion too, so the client is taken down before the server it talks to
  // is destroyed.
  void TearDown() override { StopGame(); }

  // One run of the game over the same persistent folder.
  void StartGame() {
    // The client keeps state in statics that outlive a run, so they are cleared before the new
    // configuration goes in.
    TrelkAuthCommunicator::ResetProviders();
    server_client::Trelk::Analytics::Reset();
    TrelkConfig::Reset();
    // The server writes the client's configuration itself; the client is set up from its "test"
    // section.
    const auto config = TrelkObject::FromJSONString(server.ClientConfigJson());
    TrelkConfig::Init(*config->SafeGetValue("test").AsObject());
    // No built-in table copies: the tables come over HTTP or from the cache.
    platform::engine::EngineConfig engine;
    // This folder is the same in each run of a test, which is how the stored login and the table
    // cache reach the second start.
    engine.persistentDataPath = folder.Path();
    engine.streamingAssetsPath = package.Path();
    driver = std::make_unique<EngineDriver>(engine);
    TrelkConfig::InitAppInfo();
    communicator = TrelkCommunicator::Instance();
    ASSERT_NE(communicator, nullptr);
    communicator->RestoreConnectionAttempts = 0;
    TrelkApi::Initialize();
    test_support::StartAndLogIn(*driver, *communicator, communicator->Auth());
  }
  // Returns at once when no game runs, so the test may stop the game itself and TearDown may call
  // this again. The API goes before the communicator, and the driver last, because one more frame
  // is run on it.
  void StopGame() {
    if (!driver) return;
    TrelkApi::Dispose();
    TrelkCommunicator::DestroyInstance();
    driver->Frame(0.0);
    // The table version is static as well. With it cleared, the next start asks for version.txt
    // again, as the count of 2 in the test shows.
    server_client::TrelkTableBase::ResetVersion();
    driver.reset();
    communicator = nullptr;
    TrelkConfig::Reset();
  }
  bool Pump(const std::function<bool()>& done) {
    return PumpUntil(*driver, done, std::chrono::milliseconds(10000));
  }
  // Adds up the server's own request counters. They are not cleared by a client restart, so an
  // unchanged sum means that nothing was downloaded again.
  int TableDownloads() const {
    int n = 0;
    for (const auto& name : test_support::DesignTableNames()) n += server.HttpRequestCount("/tables/" + name + ".json.gz");
    return n;
  }

  // Order matters: the server takes its sink from log, so log is built first and destroyed after
  // it. The driver is declared later and so is destroyed before the server and the folders.
  LogLines log;
  GameServer server;
  test_support::TempFolder folder;
  test_support::TempFolder package;
  std::unique_ptr<EngineDriver> driver;
  // Not owned: it is borrowed from Instance() and is null while no game runs.
  TrelkCommunicator* communicator = nullptr;
};

TEST_F(ClientLibraryTest, FreshClientRegistersLoadsTablesAndReadsItsProfileThenARestartHitsTheCache) {
  StartGame();
  ASSERT_TRUE(communicator->LoggedIn());
  EXPECT_TRUE(communicator->Auth().JustRegistered());
  const std::int32_t userId = communicator->Auth().UserID();
  EXPECT_GE(userId, 1000);

  // Waits for either outcome, so a failed load ends the wait at once instead of using up the ten
  // seconds; the next line tells which it was.
  ASSERT_TRUE(Pump([] { return TrelkApi::Tables()->Loaded() || TrelkApi::Tables()->LoadingFailed(); }));
  ASSERT_TRUE(TrelkApi::Tables()->Loaded());
  EXPECT_EQ(server.HttpRequestCount("/tables/version.txt"), 1);
  EXPECT_EQ(TableDownloads(), 13) << "each table downloaded once";
  EXPECT_NE(TrelkApi::Tables()->Cars.Get(11), nullptr);

  std::string attrCode;
  // The callback runs while frames are pumped. A code that is no longer empty marks the answer as
  // arrived, and the same pattern serves the variables below.
  ASSERT_TRUE(TrelkApi::UserAttr()->GetAll(
      [&](const std::string& code, const std::shared_ptr<server_api::UserAttributes>&) { attrCode = code; }));
  ASSERT_TRUE(Pump([&] { return !attrCode.empty(); }));
  EXPECT_EQ(attrCode, "ok");
  const auto& attrs = *TrelkApi::UserAttr()->UserAttributes();
  EXPECT_EQ(attrs.softMoney(), 500);
  EXPECT_EQ(attrs.hardMoney(), 50);
  EXPECT_EQ(attrs.level(), 1);
  EXPECT_EQ(attrs.avatarID(), 1);
  EXPECT_GT(attrs.regTS(), 0);

  std::string varsCode;
  ASSERT_TRUE(TrelkApi::Vars()->GetAll(
      [&](const std::string& code, const std::vector<server_api::GameVariable>&) { varsCode = code; }));
  ASSERT_TRUE(Pump([&] { return !varsCode.empty(); }));
  EXPECT_EQ(varsCode, "ok");
  EXPECT_EQ(TrelkApi::Vars()->userEnergy(), 10);
  EXPECT_EQ(TrelkApi::Vars()->TimeBoostHard(), 60);
  EXPECT_FLOAT_EQ(TrelkApi::Vars()->raceExpCoefWin(), 1.5f);

  auto& mirror = *TrelkApi::LogicManager();
  mirror.RequestLogicGet(true);
  ASSERT_TRUE(Pump([&] { return mirror.GetNodeById(101) && mirror.GetNodeById(301); }));
  auto social = mirror.GetNodeById(101);
  ASSERT_NE(social->node, nullptr) << "the node is described by the served table";
  ASSERT_TRUE(social->vars);
  auto offer = mirror.GetNodeById(301);
  EXPECT_TRUE(offer->isTimeout);
  EXPECT_GT(offer->timeleft, 172000);

  // A social-login reward moves the tree on; the mirror follows the push.
  server.WithLogic([&](GameLogic& logic) {
    // Written straight into the store, before the client reports fb_login. The empty list means
    // that the binding itself sends nothing to the client.
    logic.Store().Bind("fb", "fb-9", userId);
    return std::vector<Outgoing>{};
  });
  communicator->Client()->SendRequest("logic.incVar",
                                      std::make_shared<TrelkObject>(TrelkObject{{"name", "fb_login"}}));
  ASSERT_TRUE(Pump([&] { return mirror.GetNodeById(102) != nullptr; }));

  // Stopping and starting keeps the server and the persistent folder, so what differs from the
  // first run comes from the stored files.
  StopGame();
  StartGame();
  EXPECT_FALSE(communicator->Auth().JustRegistered()) << "the stored pair logs in";
  EXPECT_EQ(communicator->Auth().UserID(), userId);
  ASSERT_TRUE(Pump([] { return TrelkApi::Tables()->Loaded() || TrelkApi::Tables()->LoadingFailed(); }));
  ASSERT_TRUE(TrelkApi::Tables()->Loaded());
  // One version request per start gives 1 + 1 = 2, while the table count stays at 13.
  EXPECT_EQ(server.HttpRequestCount("/tables/version.txt"), 2);
  EXPECT_EQ(TableDownloads(), 13) << "the second start reads the cache";
  EXPECT_FALSE(log.Contains("code=internalError"));
}

}  // namespace
}  // namespace game_server::testing
