// Replies and pushes of the logic, matchmaking, leaderboard and badge modules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_test.h"
#include "server_api/trelk_api.h"

namespace server_api {
namespace {

using server_client::ScopedConnection;
using server_client::TrelkListPtr;
using testing::FaultCase;
using testing::Json;
using testing::PushCase;
using testing::RecordingCall;
using testing::ReplyCase;

testing::CannedReply R(const char* code, const char* json) { return testing::Reply(code, json); }

// Each factory returns a call that starts one request and has its callback write the reply into
// out as text. The reference to out is kept until the reply arrives, so the string must outlive
// it.
RecordingCall LogicGet() {
  return [](std::string& out) {
    return TrelkApi::Logic()->Get(false, [&out](const std::string& code, const std::vector<UserLogicTree>& list) {
      out = code + "|" + Json(list);
    });
  };
}
// This callback takes the name first and the code second, the reverse of the other callbacks here.
// Both are strings, so swapping them would still compile; the "name=" label makes such a swap
// visible in the expected text.
RecordingCall IncVar() {
  return [](std::string& out) {
    return TrelkApi::Logic()->IncVar("fb_login", 0, 0, [&out](const std::string& name, const std::string& code) {
      out = "name=" + name + "|" + code;
    });
  };
}
RecordingCall LogicFail() {
  return [](std::string& out) { return TrelkApi::Logic()->Fail(3, [&out](const std::string& c) { out = c; }); };
}
RecordingCall MatchmakingAdd() {
  return [](std::string& out) {
    return TrelkApi::Matchmaking()->Add("race", 12, 3, 2, [&out](const std::string& c) { out = c; });
  };
}
// Flattens all eight callback values in parameter order. The time left is a float, and
// std::to_string prints it with six decimals, so 3600.5 is expected as 3600.500000 and an integer
// 60 as 60.000000.
RecordingCall BoardGet() {
  return [](std::string& out) {
    return TrelkApi::Leaderboard()->Get(
        "exp_7days", 1, 100, true, false, 0,
        [&out](const std::string& code, const std::string& board, const std::vector<LeaderboardRecord>& list,
               const LeaderboardRecord& self, float timeLeft, std::int32_t period, std::int32_t start,
               std::int32_t end) {
          out = code + "|" + board + "|" + Json(list) + "|" + Json(self) + "|" + std::to_string(timeLeft) + "|" +
                std::to_string(period) + "|" + std::to_string(start) + "|" + std::to_string(end);
        });
  };
}
// The reply also carries a place, but the callback receives just the code and the board, so the
// expected text ends after the board name.
RecordingCall BoardPlace() {
  return [](std::string& out) {
    return TrelkApi::Leaderboard()->Place("exp_30days", 0, false, [&out](const std::string& code,
                                                                           const std::string& board) {
      out = code + "|" + board;
    });
  };
}
RecordingCall BadgeGet() {
  return [](std::string& out) {
    return TrelkApi::Badge()->Get([&out](const std::string& code, const std::vector<UserBadge>& list) {
      out = code + "|" + Json(list);
    });
  };
}

class ModulesTest : public testing::ModuleTest {};

// For trees, a missing node and a node without vars are told apart. With no node at all the tree
// gets a default one, with id 0 and vars null; with a node that lacks vars, vars is an empty list.
// Code that walks the vars must therefore allow for null as well as empty. A reply without any
// trees gives an empty list and still calls back.
TEST_F(ModulesTest, RepliesReachTheCallbackWithTheirDefaults) {
  // A self field that is not a map, such as "x", falls back to a default record and the reply
  // still succeeds, whereas a row of the wrong kind in the list does not, as the fault cases show.
  // Numbers sent as text are converted: completion "2" becomes 2 and period "4" becomes 4. A badge
  // with just id, stringID and level gets 0 for count, total and condValue. A successful
  // logic.fail may come without data, since its callback needs nothing but the code.
  RunReplyCases({
      {"trees", LogicGet(), "logic.get",
       R("ok", R"({"logic":[{"id":5,"node":{"id":51,"completion":"2","vars":[{"type":"counter","name":"fb_login",)"
               R"("value":1,"maxValue":1,"condValue":1}]}}]})"),
       R"(ok|[{"id":5,"node":{"id":51,"completion":2,"vars":[{"type":"counter","name":"fb_login","value":1,)"
       R"("maxValue":1,"condValue":1}]}}])"},
      {"tree without node", LogicGet(), "logic.get", R("ok", R"({"logic":[{"id":5}]})"),
       R"(ok|[{"id":5,"node":{"id":0,"completion":0,"vars":null}}])"},
      {"node without vars", LogicGet(), "logic.get", R("ok", R"({"logic":[{"id":6,"node":{"id":61}}]})"),
       R"(ok|[{"id":6,"node":{"id":61,"completion":0,"vars":[]}}])"},
      {"no trees", LogicGet(), "logic.get", R("ok", "{}"), "ok|[]"},
      {"increment: name first", IncVar(), "logic.incVar", R("ok", R"({"name":"fb_login"})"), "name=fb_login|ok"},
      {"increment without name", IncVar(), "logic.incVar", R("wrongState", "{}"), "name=|wrongState"},
      {"fail", LogicFail(), "logic.fail", R("ok", nullptr), "ok"},
      {"add", MatchmakingAdd(), "matchmaking.add", R("upgradeInProgress", "{}"), "upgradeInProgress"},
      {"board", BoardGet(), "leaderboard.get",
       R("ok", R"({"boardID":"exp_7days","list":[{"id":1,"place":1,"score":50.5,"info":"{}","customInfo":""}],)"
               R"("self":{"id":9,"place":12,"score":3},"timeLeft":3600.5,"period":"4","startTS":100,"endTS":700})"),
       R"(ok|exp_7days|[{"id":1,"place":1,"score":50.5,"info":"{}","customInfo":""}]|)"
       R"({"id":9,"place":12,"score":3,"info":"","customInfo":""}|3600.500000|4|100|700)"},
      {"board without self, time left as an integer", BoardGet(), "leaderboard.get",
       R("ok", R"({"boardID":"exp_7days","timeLeft":60,"self":"x"})"),
       R"(ok|exp_7days|[]|{"id":0,"place":0,"score":0,"info":"","customInfo":""}|60.000000|0|0|0)"},
      {"place", BoardPlace(), "leaderboard.place", R("ok", R"({"boardID":"exp_30days","place":3})"),
       "ok|exp_30days"},
      {"badges", BadgeGet(), "badge.get", R("ok", R"({"list":[{"id":2,"stringID":"b","level":1}]})"),
       R"(ok|[{"id":2,"stringID":"b","level":1,"count":0,"total":0,"condValue":0}])"},
  });
}

TEST_F(ModulesTest, StructuralFaultsAreRefusedAndLogged) {
  // In the first case a well-formed tree precedes the number, and the reply is refused all the
  // same. The second case passes no callback, so its flag is unused; it shows that the reply is
  // read, and its faults noticed, even when nobody waits for the result. The fault there sits
  // deeper, in the vars of a node.
  RunFaultCases("logic.get",
                {{"a tree that is a number",
                  [](bool& called) { return TrelkApi::Logic()->Get(false, [&called](auto&&...) { called = true; }); },
                  "logic.get", R("ok", R"({"logic":[{"id":1},2]})")},
                 {"a var that is a text, no callback", [](bool&) { return TrelkApi::Logic()->Get(true); },
                  "logic.get", R("ok", R"({"logic":[{"id":1,"node":{"vars":["v"]}}]})")}});
  // The row is the number 1 where a record is expected. This is stricter than the self field,
  // where a wrong kind only gives a default record.
  RunFaultCases("leaderboard.get",
                {{"a row that is a number",
                  [](bool& called) {
                    return TrelkApi::Leaderboard()->Get("exp_7days", 0, 0, false, false, 0,
                                                        [&called](auto&&...) { called = true; });
                  },
                  "leaderboard.get", R("ok", R"({"list":[1]})")}});
  // Success without data is a fault for badge.get, because its callback needs the list from the
  // data. An empty map would be a different case from no data at all.
  RunFaultCases("badge.get", {{"no data",
                               [](bool& called) {
                                 return TrelkApi::Badge()->Get([&called](auto&&...) { called = true; });
                               },
                               "badge.get", R("ok", nullptr)}});
}

TEST_F(ModulesTest, PushesReachTheirEvents) {
  std::vector<std::string> seen;
  // The results are handed over as the raw list pointer. When the push has none, the pointer is
  // null and Json prints "none", which keeps a missing list distinct from an empty one.
  ScopedConnection exitNode = TrelkApi::Logic()->ExitNode().Connect(
      [&](std::int32_t id, std::int32_t tree, const std::string& name, const TrelkListPtr& results) {
        seen.push_back("exitNode " + std::to_string(id) + "|" + std::to_string(tree) + "|" + name + "|" +
                       Json(results));
      });
  // The order is id, tree, old value, new value, maximum. All are integers, so a swap would
  // compile; the push uses 3, 5, 1, 2 and 4 so that each position can be recognised.
  ScopedConnection progress = TrelkApi::Logic()->Progress().Connect(
      [&](std::int32_t id, std::int32_t tree, std::int32_t old, std::int32_t value, std::int32_t max) {
        seen.push_back("progress " + std::to_string(id) + "|" + std::to_string(tree) + "|" + std::to_string(old) +
                       "|" + std::to_string(value) + "|" + std::to_string(max));
      });
  ScopedConnection exitReady = TrelkApi::Logic()->ExitReady().Connect([&](std::int32_t id, std::int32_t tree) {
    seen.push_back("exitReady " + std::to_string(id) + "|" + std::to_string(tree));
  });
  // Unlike the three logic events above, this one passes the reply code as its first argument.
  ScopedConnection start = TrelkApi::Matchmaking()->Start().Connect(
      [&](const std::string& code, std::int32_t room, const TrelkListPtr& users) {
        seen.push_back("start " + code + "|" + std::to_string(room) + "|" + Json(users));
      });
  // Missing fields show up as defaults inside the text: an exit node with just id 3 gives
  // 3|0||none, that is tree 0, an empty name and no results. Integers sent as text are converted,
  // so value "2" arrives as 2 and roomID "78" as 78. The users of a match are passed on as they
  // came, including the entry with id 0.
  RunPushCases(seen, {
                         {"exit node", "logic.exitNode", "ok",
                          R"({"id":3,"treeID":5,"name":"fb","results":[{"type":"hardMoney","value":5}]})",
                          R"(exitNode 3|5|fb|[{"type":"hardMoney","value":5}])"},
                         {"exit node without results", "logic.exitNode", "ok", R"({"id":3})", "exitNode 3|0||none"},
                         {"progress", "logic.progress", "ok",
                          R"({"id":3,"treeID":5,"oldValue":1,"value":"2","maxValue":4})", "progress 3|5|1|2|4"},
                         {"exit ready", "logic.exitReady", "ok", R"({"id":7,"treeID":2})", "exitReady 7|2"},
                         {"match", "matchmaking.start", "ok", R"({"roomID":77,"users":[{"id":1},{"id":0}]})",
                          R"(start ok|77|[{"id":1},{"id":0}])"},
                         {"match without users", "matchmaking.start", "ok", R"({"roomID":"78"})",
                          "start ok|78|none"},
                     });
}

// A list field that is no list fails the hook while it has subscribers: the
// communicator logs it and the other listeners still get the push. Without
// subscribers the push is not read at all.
TEST_F(ModulesTest, MalformedPushFailsOnlyItsHook) {
  std::vector<std::string> seen;
  {
    // This capture sits in its own block, so the phase without subscribers is counted apart from
    // the later one. The barrier makes the zero meaningful, because both pushes have been handled
    // by then.
    platform::engine::LogCapture log;
    peer.Push("logic.exitNode", "ok", R"({"id":1,"results":5})");
    peer.Push("matchmaking.start", "ok", R"({"roomID":1,"users":"x"})");
    Barrier();
    EXPECT_EQ(ErrorsContaining(log, "Error in the handler"), 0u) << "no subscriber: nothing read";
  }
  ScopedConnection exitNode = TrelkApi::Logic()->ExitNode().Connect(
      [&](std::int32_t, std::int32_t, const std::string&, const TrelkListPtr&) { seen.push_back("exitNode"); });
  ScopedConnection start = TrelkApi::Matchmaking()->Start().Connect(
      [&](const std::string&, std::int32_t, const TrelkListPtr&) { seen.push_back("start"); });
  std::vector<std::string> others;
  // Listens on the communicator itself, next to the modules' own hooks, to show that a failing
  // hook does not stop a push from reaching others.
  ScopedConnection other = communicator->MessageReceived.Connect(
      [&](const std::string& type, const std::string&, const server_client::TrelkObjectPtr&, std::int32_t) {
        // Barrier produces a message of its own type, which has to be left out of the comparison.
        if (type != "barrier") others.push_back(type);
      });
  platform::engine::LogCapture log;
  // These are the same two pushes as before. The only difference is that each event now has a
  // subscriber, so the list fields are read and found to be the number 5 and the text "x".
  peer.Push("logic.exitNode", "ok", R"({"id":1,"results":5})");
  peer.Push("matchmaking.start", "ok", R"({"roomID":1,"users":"x"})");
  Barrier();
  EXPECT_TRUE(seen.empty());
  // One error for each push. The second shows that the failure of the first did not stop the
  // handling of later pushes.
  EXPECT_EQ(ErrorsContaining(log, "Error in the handler"), 2u);
  EXPECT_EQ(others, (std::vector<std::string>{"logic.exitNode", "matchmaking.start"}));
}

// Without a login and with requests not allowed to wait for one, no request
// can be made: every method says so, sends nothing and never calls back.
class NoRequestPossibleTest : public testing::ApiConnectionTest {
 protected:
  // The base set-up runs before the communicator is used here. Clearing the flag is what makes the
  // calls fail at once; with waiting allowed, a request made before login could be kept for later.
  void SetUp() override {
    ApiConnectionTest::SetUp();
    TrelkApi::Initialize();
    communicator->AllowRequestsToWaitForLogin = false;
  }
  // Undoes the set-up in reverse, so the modules are released before the connection they work on
  // is torn down.
  void TearDown() override {
    TrelkApi::Dispose();
    ApiConnectionTest::TearDown();
  }
};

TEST_F(NoRequestPossibleTest, MethodsReturnFalseAndNeverCallBack) {
  int called = 0;
  // Takes any arguments, so one counter fits every callback signature in the table. It captures by
  // reference, so all copies add to the same total.
  auto count = [&called](auto&&...) { ++called; };
  // Each call is wrapped so that methods with different parameters fit one table and run only in
  // the loop below, where a failure is reported with its name.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"action", [&] { return TrelkApi::Action()->ChestGet(count); }},
      {"logic", [&] { return TrelkApi::Logic()->IncVar("fb_login", 0, 0, count); }},
      {"matchmaking", [&] { return TrelkApi::Matchmaking()->Add("race", 1, 1, 1, count); }},
      {"leaderboard", [&] { return TrelkApi::Leaderboard()->Get("exp_7days", 0, 0, false, false, 0, count); }},
      {"badge", [&] { return TrelkApi::Badge()->Get(count); }},
      {"chat", [&] { return TrelkApi::Chat()->Say("x", count); }},
      {"clan", [&] { return TrelkApi::Clan()->Info(1, count); }},
      {"room", [&] { return TrelkApi::Room()->GameReady(count); }},
      {"room leave", [&] { return TrelkApi::Room()->Leave(); }},
  };
  // GameReady returns true in the room tests even before a join, because there the event can be
  // held. Here it must return false, so being unable to make a request takes precedence over
  // holding it for a room. The same goes for Leave.
  for (const auto& [name, call] : calls) EXPECT_FALSE(call()) << name;
  // Callbacks could also run on a later frame, so a few frames pass before the counter is checked.
  driver.Frames(3, 0.0);
  EXPECT_EQ(called, 0);
  // Checks the client's own list and not just the peer, so no request is left behind that a later
  // login could send.
  EXPECT_TRUE(communicator->Requests().empty());
}

}  // namespace
}  // namespace server_api
