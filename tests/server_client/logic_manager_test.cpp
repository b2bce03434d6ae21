/*
 * Feeds hand-built server answers to a LogicManager and checks the mirror of nodes it keeps, the
 * events it raises and the requests it makes in return. The fixture first loads the Logic table
 * from a test HTTP server, because nodes are joined to that table, and a test calls Init before it
 * delivers an answer. Deliver enters the message handler directly, so the tests need no connection
 * until the last one, which takes the same route through a login and the communicator. Countdowns
 * and throttling are stepped through the driver's clock and frames.
 */
#include "server_client/logic_manager.h"

#include <gtest/gtest.h>

#include "support/game_server_peer.h"
#include "platform/engine/log.h"
#include "server_client/debug_logger.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_table_logic_items_wrapper.h"
#include "support/design_tables_fixture.h"
#include "support/http_test_server.h"

namespace server_client {
namespace {

using platform::engine::LogCapture;
using test_support::EngineDriver;

TrelkObjectPtr Map(std::initializer_list<TrelkObject::Entry> entries) { return std::make_shared<TrelkObject>(entries); }

TrelkListPtr List(std::initializer_list<TrelkValue> values) { return std::make_shared<TrelkList>(values); }

// "maxValue" is written even when the argument is left out; the var then carries 0 rather than no
// field.
TrelkValue Var(const char* name, const char* type, int value, int max_value = 0) {
  return Map({{"name", name}, {"type", type}, {"value", value}, {"maxValue", max_value}});
}

// One "logic" entry: {"node": {"id": id, "vars": [...]}}; no "vars" when null.
TrelkValue Entry(int id, TrelkListPtr vars = nullptr) {
  auto node = Map({{"id", id}});
  // An empty list is not null: Entry(101, List({})) still writes "vars", while Entry(101) writes
  // no such field.
  if (vars) node->Set("vars", vars);
  return Map({{"node", node}});
}

// Answer({}) holds an empty "logic" list. That differs from Map({}), which has no "logic" at all,
// and from null data.
TrelkObjectPtr Answer(std::initializer_list<TrelkValue> entries) { return Map({{"logic", List(entries)}}); }

// The project's Logic table: trees 1 (node 101, tag "social"), 2 (201 with a
// "timeout" check, 202 with a "timer" check; tags "daily", "quest") and 3
// (301, 302; tag "offer").
class LogicManagerTest : public ::testing::Test {
 protected:
  LogicManagerTest() : driver(Config()) {}

  // Runs inside the constructor's initializer list, before the driver exists, so it may touch no
  // member declared after the two folders.
  platform::engine::EngineConfig Config() {
    platform::engine::EngineConfig c;
    c.persistentDataPath = persistent.Path();
    c.streamingAssetsPath = package.Path();
    return c;
  }

  // The version and the two sources are static on TrelkTableBase and outlive a test, so they are
  // set before the load starts and undone in TearDown. A failed ASSERT here skips the test body,
  // but TearDown still runs.
  void SetUp() override {
    TrelkTableBase::ResetVersion();
    tables.Route("/tables/version.txt", "7");
    tables.Route("/tables/Logic.json.gz",
                 test_support::HttpTestServer::Reply{200, test_support::ProjectTableGzip("Logic")});
    const std::string base = tables.Url("/tables/");
    // The lambda is kept beyond this call, hence base by value. The next one holds `this` and must
    // be cleared before the fixture goes.
    TrelkTableBase::SetTablesPathSource([base](bool) { return std::optional<std::string>(base); });
    TrelkTableBase::SetPersistentFolderSource([this] { return persistent.Path(); });
    auto task = table->Load<TrelkTableLogicItemsWrapper>("Logic");
    // The load needs engine frames to finish, so the driver runs them until the task is done;
    // Loaded() then tells whether the rows arrived.
    ASSERT_TRUE(test_support::RunFramesUntil(driver, [&] { return task.Done(); }));
    ASSERT_TRUE(table->Loaded());

    comm = TrelkCommunicator::Instance();
    ASSERT_NE(comm, nullptr);
    manager.LogicUpdated.Add([this](const LogicManager::NodesMap&) { ++updates; });
  }
  // Also runs after a test that has already destroyed the communicator, so Dispose has to bear a
  // manager that is already down.
  void TearDown() override {
    manager.Dispose();
    TrelkTableBase::ResetVersion();
    TrelkTableBase::SetTablesPathSource(nullptr);
    TrelkTableBase::SetPersistentFolderSource(nullptr);
  }

  // "logic.get" requests made so far (they wait for a login that never comes).
  int Requests() const {
    // An answer given through Deliver does not settle a queued request, so the expected counts in
    // a test are running totals.
    int n = 0;
    for (const auto& r : comm->Requests())
      if (r->MessageType == "logic.get") ++n;
    return n;
  }
  // Going past the communicator means no request has to be outstanding, and an exception from the
  // handler reaches the test.
  void Deliver(const std::string& type, const std::string& code, const TrelkObjectPtr& data) {
    manager.OnTrelkMessageReceived(type, code, data, 0);
  }

  // Members are built in this order: both folders must exist before the driver reads their paths
  // through Config(). Destruction runs backwards, so the manager goes before the table, the driver
  // and the folders.
  test_support::TempFolder persistent, package;
  test_support::HttpTestServer tables;
  EngineDriver driver;
  std::shared_ptr<LogicManager::LogicTable> table = std::make_shared<LogicManager::LogicTable>();
  TrelkCommunicator* comm = nullptr;
  LogicManager manager;
  // Counts announcements, not answers: a refused answer, or one that makes the manager ask again
  // at once, leaves it as it was.
  int updates = 0;
};

// Each entry is a case of its own: a plain node, a timeout, no vars, an id absent from the table,
// an id below 1 and a repeat. The keys left are 101, 201, 202, 999 and 0, hence the size of 5.
TEST_F(LogicManagerTest, TheFirstAnswerMirrorsEveryNodeJoinedToTheTable) {
  manager.Init(table);
  // Null means that no answer has come yet; an empty answer gives an empty map instead.
  EXPECT_EQ(manager.Nodes(), nullptr);
  LogCapture log;
  Deliver("logic.get", "ok",
          Answer({Entry(101, List({Var("fb_login", "counter", 0, 1)})),
                  Entry(201, List({Var("race_place", "condCounter", 1, 3), Var("", "timeout", 500),
                                   Var("nobody", "", 4)})),
                  Entry(202), Entry(999), Entry(0), Entry(101, List({}))}));
  DebugLogger::Flush();
  ASSERT_NE(manager.Nodes(), nullptr);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(manager.Nodes()->size(), 5u);  // the id below 1 counts on the first answer; a repeat does not

  auto quest = manager.GetNodeById(201);
  ASSERT_NE(quest, nullptr);
  EXPECT_EQ(quest->tree->id, 2);
  EXPECT_EQ(quest->node->name, "winThreeRaces");
  EXPECT_EQ(quest->timeleft, 500);  // the server's seconds, not the full day
  EXPECT_TRUE(quest->isTimeout);
  ASSERT_NE(quest->vars, nullptr);
  ASSERT_EQ(quest->vars->size(), 2u);  // the unmatched var is dropped
  EXPECT_EQ((*quest->vars)[0].var->type, "condCounter");
  EXPECT_EQ((*quest->vars)[0].maxValue, 3);
  EXPECT_EQ((*quest->vars)[1].var->type, "timeout");

  auto cooldown = manager.GetNodeById(202);
  EXPECT_EQ(cooldown->timeleft, 3600);  // the table's duration until told otherwise
  EXPECT_FALSE(cooldown->isTimeout);
  EXPECT_EQ(cooldown->vars, nullptr);
  // -1 marks a node without a time limit, as opposed to 0, where the time has run out.
  EXPECT_EQ(manager.GetNodeById(101)->timeleft, -1);
  EXPECT_EQ(manager.GetNodeById(101)->vars->size(), 1u);  // the first of two entries for 101

  auto unknown = manager.GetNodeById(999);
  ASSERT_NE(unknown, nullptr);
  // The node is kept without its table row, so code that walks the mirror has to check `node`
  // before using it.
  EXPECT_EQ(unknown->node, nullptr);
  EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Error, "[TrelkLogicNode] Table node not found. id = 999"));

  EXPECT_EQ(manager.TaggedNodes().at("social"), manager.GetNodeById(101));
  EXPECT_EQ(manager.TaggedNodes().at("daily"), cooldown);  // the later node of the tree wins
  EXPECT_TRUE(manager.TimerRunning());
}

// An answer is the full state, not a change list: 101 is missing from the second one and goes, 201
// is updated in place and 301 is added.
TEST_F(LogicManagerTest, LaterAnswersUpdateAddAndRemoveNodes) {
  manager.Init(table);
  Deliver("logic.get", "ok", Answer({Entry(101), Entry(201, List({Var("", "timeout", 500)})), Entry(0)}));
  auto quest = manager.GetNodeById(201);

  Deliver("logic.get", "ok", Answer({Entry(201, List({Var("", "timeout", 90)})), Entry(301), Entry(-5), Entry(0)}));
  EXPECT_EQ(updates, 2);
  // Read again after the two refused answers, which must leave this very map in place.
  const auto* nodes = manager.Nodes();
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->count(101), 0u);
  EXPECT_EQ(nodes->count(301), 1u);
  EXPECT_EQ(nodes->count(-5), 0u);  // later answers skip ids below 1
  EXPECT_EQ(manager.GetNodeById(201), quest);  // the same node, with the new values
  EXPECT_EQ(quest->timeleft, 90);
  EXPECT_EQ(manager.TaggedNodes().count("social"), 0u);
  EXPECT_EQ(manager.TaggedNodes().at("offer"), manager.GetNodeById(301));

  // Refusals change nothing; an "ok" without a list empties the mirror.
  Deliver("logic.get", "serviceOffline", Answer({}));
  // Null data is refused in spite of the "ok"; an object that merely lacks the list is accepted
  // further down.
  Deliver("logic.get", "ok", nullptr);
  EXPECT_EQ(updates, 2);
  // 201, 301 and the 0 taken in by the first answer.
  EXPECT_EQ(nodes->size(), 3u);
  Deliver("logic.get", "ok", Map({}));
  EXPECT_EQ(updates, 3);
  EXPECT_TRUE(manager.Nodes()->empty());
}

// The good entry 301 stands before the bad one and 101 is left out, so a merge done while reading
// would show as an added or a lost node.
TEST_F(LogicManagerTest, ABadEntryRefusesTheWholeAnswerAndKeepsTheMirror) {
  manager.Init(table);
  Deliver("logic.get", "ok", Answer({Entry(101)}));
  EXPECT_THROW(Deliver("logic.get", "ok", Answer({Entry(301), TrelkValue(5)})), std::exception);
  EXPECT_THROW(Deliver("logic.get", "ok", Answer({Entry(301, List({TrelkValue("x")}))})), std::exception);
  EXPECT_EQ(manager.Nodes()->size(), 1u);
  EXPECT_NE(manager.GetNodeById(101), nullptr);
  EXPECT_EQ(updates, 1);
}

TEST_F(LogicManagerTest, UnforcedRequestsWaitForTheAnswerOrThirtySeconds) {
  manager.RequestLogicGet(true);
  EXPECT_EQ(Requests(), 0);  // nothing without a table
  manager.Init(table);

  manager.RequestLogicGet(false);
  manager.RequestLogicGet(false);
  EXPECT_EQ(Requests(), 1);
  ASSERT_NE(comm->Requests().back()->Data, nullptr);
  EXPECT_EQ(comm->Requests().back()->Data->ToJSONString(), R"({"noDump":false})");

  driver.Clock().Advance(1.0);
  manager.RequestLogicGet(true);  // forced: sent even a second later
  EXPECT_EQ(Requests(), 2);
  // 30 s after the first request but 29 s after the forced one, which restarted the wait.
  driver.Clock().Advance(29.0);
  manager.RequestLogicGet(false);
  EXPECT_EQ(Requests(), 2);
  driver.Clock().Advance(1.0);  // 30 s after the last request
  manager.RequestLogicGet(false);
  EXPECT_EQ(Requests(), 3);

  Deliver("logic.get", "someError", nullptr);  // any answer ends the wait
  manager.RequestLogicGet(false);
  EXPECT_EQ(Requests(), 4);

  comm->AllowRequestsToWaitForLogin = false;
  manager.RequestLogicGet(true);
  EXPECT_EQ(Requests(), 4);  // no request can be made before the login
  comm->AllowRequestsToWaitForLogin = true;
}

TEST_F(LogicManagerTest, TheTickCountsDownAndAsksOnceWhenATimerEnds) {
  manager.Init(table);
  // 201 arrives already at 0. In this first answer that brings no request; the request comes when
  // 202 steps from 1 to 0.
  Deliver("logic.get", "ok",
          Answer({Entry(202, List({Var("", "timer", 3)})), Entry(201, List({Var("", "timeout", 0)})), Entry(101)}));
  auto cooldown = manager.GetNodeById(202);
  driver.Frame(0.0);  // the first tick comes at once
  EXPECT_EQ(cooldown->timeleft, 2);
  driver.Frame(0.5);
  EXPECT_EQ(cooldown->timeleft, 2);
  driver.Frame(0.5);
  EXPECT_EQ(cooldown->timeleft, 1);
  EXPECT_EQ(Requests(), 0);
  EXPECT_EQ(manager.GetNodeById(201)->timeleft, 0);  // a node at 0 is left alone
  EXPECT_EQ(manager.GetNodeById(101)->timeleft, -1);

  driver.Frame(1.0);
  EXPECT_EQ(cooldown->timeleft, 0);
  EXPECT_EQ(Requests(), 1);
  // One more step down would turn an ended timer into -1, the mark for no limit.
  driver.Frames(3, 1.0);
  EXPECT_EQ(cooldown->timeleft, 0);  // stays until an answer replaces it
  EXPECT_EQ(Requests(), 1);
}

TEST_F(LogicManagerTest, AnAnswerWithAnExpiredNodeAsksAgainAtMostOncePerThrottlePeriod) {
  manager.Init(table);
  Deliver("logic.get", "ok", Answer({Entry(202)}));
  ASSERT_EQ(updates, 1);

  const auto expired = Answer({Entry(202, List({Var("", "timer", 0)}))});
  Deliver("logic.get", "ok", expired);
  EXPECT_EQ(Requests(), 1);  // asks at once instead of announcing
  EXPECT_EQ(updates, 1);

  // The server keeps reporting 0: no tight loop, the merge is announced.
  Deliver("logic.get", "ok", expired);
  // The clock has not moved since the ask, so both repeats fall inside the throttle period and are
  // announced: updates goes from 1 to 3.
  Deliver("logic.get", "ok", expired);
  EXPECT_EQ(Requests(), 1);
  EXPECT_EQ(updates, 3);

  // Moves the clock without running a frame, so the second request comes from the next answer and
  // not from a delayed ask.
  driver.Clock().Advance(LogicManager::UpdateMinTimeout);
  Deliver("logic.get", "ok", expired);
  EXPECT_EQ(Requests(), 2);
}

// A second expired answer inside the window does not leave the mirror stale:
// the forced ask goes out when the window ends, once.
TEST_F(LogicManagerTest, AnExpiredAnswerInsideTheWindowAsksWhenTheWindowEnds) {
  manager.Init(table);
  Deliver("logic.get", "ok", Answer({Entry(202)}));
  const auto expired = Answer({Entry(202, List({Var("", "timer", 0)}))});
  Deliver("logic.get", "ok", expired);
  ASSERT_EQ(Requests(), 1);
  driver.Clock().Advance(5.0);
  Deliver("logic.get", "ok", expired);
  Deliver("logic.get", "ok", expired);
  EXPECT_EQ(Requests(), 1);
  // Ends half a second before the window does, counted from the first ask. The following run
  // crosses the end by half a second, so the ask must fall between the two checks.
  driver.RunFor(LogicManager::UpdateMinTimeout - 5.0 - 0.5, 0.25);
  EXPECT_EQ(Requests(), 1);
  driver.RunFor(1.0, 0.25);
  EXPECT_EQ(Requests(), 2);
  driver.RunFor(2 * LogicManager::UpdateMinTimeout, 1.0);
  EXPECT_EQ(Requests(), 2) << "asked once, not again without a new answer";
}

TEST_F(LogicManagerTest, PushesRaiseExitNodeAndAskAgain) {
  manager.Init(table);
  Deliver("logic.get", "ok", Answer({Entry(101)}));
  std::vector<std::pair<std::shared_ptr<TrelkLogicNode>, TrelkListPtr>> exits;
  manager.ExitNode.Add([&](const std::shared_ptr<TrelkLogicNode>& node, const TrelkListPtr& results) {
    exits.emplace_back(node, results);
  });
  auto results = List({Map({{"type", "hardMoney"}})});
  Deliver("logic.exitNode", "ok", Map({{"id", 101}, {"results", results}}));
  // An unknown id and results of the wrong type still raise the event, with null for both, so
  // listeners must check each argument.
  Deliver("logic.exitNode", "ok", Map({{"id", 555}, {"results", "not a list"}}));
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(exits[0].first, manager.GetNodeById(101));
  EXPECT_EQ(exits[0].second, results);
  EXPECT_EQ(exits[1].first, nullptr);
  EXPECT_EQ(exits[1].second, nullptr);
  // Two pushes without a clock step give two requests: pushes are not held back by the throttle.
  EXPECT_EQ(Requests(), 2);

  Deliver("logic.incVar", "ok", nullptr);
  EXPECT_EQ(Requests(), 3);
  Deliver("logic.other", "ok", nullptr);
  EXPECT_EQ(Requests(), 3);
}

TEST_F(LogicManagerTest, DisposeStopsEverythingAndALaterInitStartsAfresh) {
  manager.Init(table);
  Deliver("logic.get", "ok", Answer({Entry(202)}));
  manager.Dispose();
  EXPECT_EQ(manager.Nodes(), nullptr);
  EXPECT_FALSE(manager.TimerRunning());
  EXPECT_EQ(comm->MessageReceived.Count(), 0u);
  manager.RequestLogicGet(true);
  EXPECT_EQ(Requests(), 0);

  manager.Init(table);
  manager.Init(table);  // listens once
  // A second subscription would have every message handled twice.
  EXPECT_EQ(comm->PreDestroy.Count(), 1u);
  Deliver("logic.get", "ok", Answer({Entry(301)}));
  EXPECT_EQ(manager.Nodes()->size(), 1u);

  TrelkCommunicator::DestroyInstance();  // the communicator going takes the mirror down
  EXPECT_EQ(manager.Nodes(), nullptr);
}

TEST_F(LogicManagerTest, AnswersToAnyRequestReachTheMirrorThroughTheCommunicator) {
  test_support::GameServerPeer peer;
  // The reply repeats the request's id, which ties it to the request that is waiting.
  peer.SetResponder([](const TrelkObject& m, const auto& reply) {
    const std::string type = m.SafeGetValue<std::string>("t", "");
    const std::int32_t id = m.SafeGetValue<std::int32_t>("id", 0);
    if (type == "user.login") {
      reply(test_support::Reply("user.login", "ok", id, Map({{"connectionID", "c-1"}, {"name", "R"}})));
    } else if (type == "logic.get") {
      reply(test_support::Reply("logic.get", "ok", id, Answer({Entry(201)})));
    }
  });
  test_support::InitConfigFor(peer, "client-000000000000");
  comm->SetAuthorizer([this](TrelkCommunicator::AuthResultHandler done) {
    // `done` is copied into the inner handler because the reply arrives after the authorizer has
    // returned.
    comm->CreateRequest("user.login")->RequestAuth(Map({{"auth", "x"}}), [done](const std::string& code, const TrelkObjectPtr&) {
      done(code, code == "ok" ? 5 : 0);
    });
  });
  comm->StartCommunicator(true);
  ASSERT_TRUE(test_support::PumpUntil(driver, [&] { return comm->LoggedIn(); }));

  manager.Init(table);
  // The game's own request, not the mirror's, fills it.
  comm->Request("logic.get", Map({{"noDump", false}}));
  ASSERT_TRUE(test_support::PumpUntil(driver, [&] { return manager.Nodes() != nullptr; }));
  EXPECT_NE(manager.GetNodeById(201), nullptr);
  // The peer is local to this test and goes before the fixture does, so the connection is closed
  // and the configuration that points at it is reset first.
  comm->Disconnect();
  TrelkConfig::Reset();
}

}  // namespace
}  // namespace server_client
