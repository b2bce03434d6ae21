/*
 * Checks the lifetime of the static TrelkApi facade and how its requests depend on the connection.
 * Initialize fills the module accessors and subscribes to the communicator's events; Dispose, or
 * destruction of the communicator, empties them again. The tests watch this through handler
 * counts, captured log lines and the requests that reach the scripted peer. Since the facade is
 * static, each test ends with Dispose so that the next one starts from the empty state.
 */
#include "server_api/trelk_api.h"

#include <gtest/gtest.h>

#include <string>

#include "api_server_peer.h"
#include "platform/engine/log.h"
#include "server_api/trelk_tables.h"

namespace server_api {
namespace {

using platform::engine::LogCapture;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using testing::ApiConnectionTest;

bool AllModulesEmpty() {
  return !TrelkApi::Tables() && !TrelkApi::Action() && !TrelkApi::Badge() && !TrelkApi::Logic() &&
         !TrelkApi::Matchmaking() && !TrelkApi::UserAttr() && !TrelkApi::Vars() && !TrelkApi::Room() &&
         !TrelkApi::Leaderboard() && !TrelkApi::Chat() && !TrelkApi::Clan();
}
// Not the negation of AllModulesEmpty: a facade with only some modules set makes both return
// false, so a half-built or half-emptied state fails either check.
bool AllModulesPresent() {
  return TrelkApi::Tables() && TrelkApi::Action() && TrelkApi::Badge() && TrelkApi::Logic() &&
         TrelkApi::Matchmaking() && TrelkApi::UserAttr() && TrelkApi::Vars() && TrelkApi::Room() &&
         TrelkApi::Leaderboard() && TrelkApi::Chat() && TrelkApi::Clan();
}

class TrelkApiTest : public ApiConnectionTest {
 protected:
  void TearDown() override {
    // The facade goes first, while the base fixture it was set up against still stands.
    TrelkApi::Dispose();
    ApiConnectionTest::TearDown();
  }
};

TEST_F(TrelkApiTest, InitializeOnceDisposeEmptiesAndInitializeAgainMakesNewModules) {
  EXPECT_TRUE(AllModulesEmpty());
  TrelkApi::Initialize();
  ASSERT_TRUE(AllModulesPresent());
  auto* userAttr = TrelkApi::UserAttr().get();
  auto* tables = TrelkApi::Tables().get();
  // Counts are compared with this baseline instead of with fixed numbers, so other subscribers
  // don't matter.
  std::size_t preDestroyHandlers = communicator->PreDestroy.Count();
  std::size_t connectedHandlers = communicator->ConnectionSucceeded.Count();

  TrelkApi::Initialize();
  EXPECT_EQ(TrelkApi::UserAttr().get(), userAttr) << "a second call creates nothing";
  EXPECT_EQ(TrelkApi::Tables().get(), tables);
  EXPECT_EQ(communicator->PreDestroy.Count(), preDestroyHandlers) << "and subscribes nothing";
  EXPECT_EQ(communicator->ConnectionSucceeded.Count(), connectedHandlers);

  TrelkApi::Dispose();
  EXPECT_FALSE(TrelkApi::Initialized());
  EXPECT_TRUE(AllModulesEmpty());
  EXPECT_EQ(communicator->PreDestroy.Count(), preDestroyHandlers - 1);

  TrelkApi::Initialize();
  EXPECT_TRUE(AllModulesPresent());
}

TEST_F(TrelkApiTest, CommunicatorDestroyedEmptiesTheFacade) {
  TrelkApi::Initialize();
  ASSERT_TRUE(AllModulesPresent());
  server_client::TrelkCommunicator::DestroyInstance();
  EXPECT_FALSE(TrelkApi::Initialized());
  EXPECT_TRUE(AllModulesEmpty());
  // The fixture's communicator still refers to the destroyed instance and has to be replaced
  // before it is used again.
  communicator = server_client::TrelkCommunicator::Instance();
  TrelkApi::Initialize();
  EXPECT_TRUE(AllModulesPresent()) << "works again with the new communicator";
}

// Before the socket opens the facade waits for the connection to load the
// tables (no tables path is configured here, so each load stops at once with
// its log line); once connected it loads them straight away and no longer
// listens.
TEST_F(TrelkApiTest, TablesLoadOnConnection) {
  LogCapture log;
  auto loads = [&] {
    std::size_t n = 0;
    for (const auto& line : log.Lines())
      if (line.text.find("Tables path not specified") != std::string::npos) ++n;
    return n;
  };
  TrelkApi::Initialize();
  std::size_t listening = communicator->ConnectionSucceeded.Count();
  EXPECT_GE(listening, 1u);
  driver.Frames(3, 0.0);
  EXPECT_EQ(loads(), 0u) << "nothing loads before the connection";
  Connect();
  ASSERT_TRUE(Pump([&] { return loads() > 0; })) << "the connection started a load";
  // The log keeps earlier lines, so the second load is recognised only by a count above this one.
  std::size_t afterConnect = loads();
  TrelkApi::Dispose();
  EXPECT_EQ(communicator->ConnectionSucceeded.Count(), listening - 1);

  TrelkApi::Initialize();
  EXPECT_EQ(communicator->ConnectionSucceeded.Count(), listening - 1) << "already connected: no subscription";
  ASSERT_TRUE(Pump([&] { return loads() > afterConnect; })) << "loading started at once";
}

TEST_F(TrelkApiTest, NoRequestPossibleReturnsFalseAndNeverCallsBack) {
  TrelkApi::Initialize();
  communicator->AllowRequestsToWaitForLogin = false;
  int calls = 0;
  EXPECT_FALSE(TrelkApi::UserAttr()->GetAll([&](const std::string&, const auto&) { ++calls; }));
  EXPECT_FALSE(TrelkApi::Vars()->GetAll([&](const std::string&, const auto&) { ++calls; }));
  // Waiting is allowed again before connecting, so a refused call that had been queued after all
  // would now go out and be noticed.
  communicator->AllowRequestsToWaitForLogin = true;
  Connect();
  driver.Frames(5, 0.0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(peer.Requests("attr.getAll").empty());
  EXPECT_TRUE(peer.Requests("vars.getAll").empty());
}

// With the default settings a request made before login waits for it and
// then goes out; its callback gets the reply.
TEST_F(TrelkApiTest, RequestBeforeLoginWaitsAndIsAnswered) {
  TrelkApi::Initialize();
  // The reply value 4 differs from the sent amount 2 and from the initial -1, so val can only have
  // come from the reply.
  peer.Answer("attr.inc", "ok", R"({"key":"fallCount","val":4})");
  std::string code;
  std::int32_t val = -1;
  ASSERT_TRUE(TrelkApi::UserAttr()->Inc("fallCount", 2, [&](const std::string& c, const std::string& key, std::int32_t v) {
    code = c;
    EXPECT_EQ(key, "fallCount");
    val = v;
  }));
  Connect();
  // The callback fills the locals by reference, and a non-empty code is the sign that it has run.
  ASSERT_TRUE(Pump([&] { return !code.empty(); }));
  EXPECT_EQ(code, "ok");
  EXPECT_EQ(val, 4);
}

}  // namespace
}  // namespace server_api
