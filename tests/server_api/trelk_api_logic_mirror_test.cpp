/*
 * Runs the API facade against a fake server and a local HTTP server for the design tables, to
 * check that logic nodes from a reply are joined with the loaded table. The fixture points the
 * process-wide table sources at its own members and clears them afterwards. The test has to wait
 * for the tables before it asks for the logic state, and it ends by disposing of the facade and
 * looking at the mirror it still holds.
 */
#include <gtest/gtest.h>

#include "api_server_peer.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "server_client/logic_manager.h"
#include "server_client/trelk_table.h"
#include "support/design_tables_fixture.h"
#include "support/http_test_server.h"

namespace server_api {
namespace {

using test_support::HttpTestServer;

class TrelkApiLogicMirrorTest : public testing::ApiConnectionTest {
 protected:
  void SetUp() override {
    ApiConnectionTest::SetUp();
    // The version is process-wide state, so it is reset before and after the test to keep an
    // earlier load from affecting this one.
    server_client::TrelkTableBase::ResetVersion();
    tables.Route("/tables/version.txt", "mirror-1");
    for (const auto& name : test_support::DesignTableNames())
      tables.Route("/tables/" + name + ".json.gz", HttpTestServer::Reply{200, test_support::ProjectTableGzip(name)});
    const std::string base = tables.Url("/tables/");
    // The base address is captured by copy, so this source does not depend on the local variable
    // after SetUp returns.
    server_client::TrelkTableBase::SetTablesPathSource([base](bool) { return std::optional<std::string>(base); });
    // Captures the fixture itself, which is why TearDown must clear this source before the fixture
    // is destroyed.
    server_client::TrelkTableBase::SetPersistentFolderSource([this] { return folder.Path(); });
  }
  void TearDown() override {
    // The facade goes first, while the table sources and the HTTP server it may still be using are
    // in place.
    TrelkApi::Dispose();
    server_client::TrelkTableBase::ResetVersion();
    server_client::TrelkTableBase::SetTablesPathSource(nullptr);
    server_client::TrelkTableBase::SetPersistentFolderSource(nullptr);
    ApiConnectionTest::TearDown();
  }

  test_support::TempFolder folder;
  HttpTestServer tables;
};

TEST_F(TrelkApiLogicMirrorTest, TheMirrorBindsToTheLoadedLogicTableAndGoesWithTheFacade) {
  TrelkApi::Initialize();
  auto mirror = TrelkApi::LogicManager();
  ASSERT_NE(mirror, nullptr);
  peer.Answer("logic.get", "ok", R"({"logic": [{"node": {"id": 202, "vars": [{"name": "", "type": "timer", "value": 40}]}}]})");

  Connect();
  // Binding needs the table, so the request is held back until loading has finished, for at most
  // ten seconds.
  ASSERT_TRUE(testing::PumpUntil(
      driver, [&] { return TrelkApi::Tables() && TrelkApi::Tables()->Loaded(); }, std::chrono::seconds(10)));
  mirror->RequestLogicGet(true);
  ASSERT_TRUE(Pump([&] { return mirror->Nodes() != nullptr; }));
  auto node = mirror->GetNodeById(202);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->tree, nullptr);
  // The reply carries only id 202 and its vars, so this name has to come from the table.
  EXPECT_EQ(node->tree->name, "dailyWins");
  // Not an exact match, because the timer may already have counted down from 40.
  EXPECT_LE(node->timeleft, 40);
  ASSERT_EQ(peer.Requests("logic.get").size(), 1u);
  EXPECT_EQ(peer.Requests("logic.get")[0]->ToJSONString(), R"({"noDump":false})");

  TrelkApi::Dispose();
  EXPECT_EQ(TrelkApi::LogicManager(), nullptr);
  // The handle outlives the facade, so this checks that the mirror was emptied and its timer
  // stopped, not merely dropped.
  EXPECT_EQ(mirror->Nodes(), nullptr);
  EXPECT_FALSE(mirror->TimerRunning());
}

}  // namespace
}  // namespace server_api
