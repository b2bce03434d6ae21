/*
 * Drives the room module against a scripted peer and checks both directions of traffic: the
 * requests that reach the peer, and the replies and pushes that reach callbacks and events. The
 * factories Join, Finish and Broadcast flatten a reply into one text joined by bars, so the case
 * tables can compare it whole. The stateful tests turn on one rule: race events and broadcasts are
 * held until a join succeeds, so JoinRoom is the step that releases them or, when refused, drops
 * them. Pump waits for something to arrive, while Barrier goes before the checks that nothing was
 * sent or heard.
 */
#include "server_api/trelk_api_module_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_test.h"

namespace server_api {
namespace {

using server_client::ScopedConnection;
using testing::Json;
using testing::RecordingCall;

testing::CannedReply R(const char* code, const char* json) { return testing::Reply(code, json); }

// The reference is valid only while something owns the module, which is normally the facade. After
// TrelkApi::Dispose the facade returns an empty pointer, so the lifetime test holds its own
// shared_ptr instead of using this helper.
TrelkApiModuleRoom& Room() { return *TrelkApi::Room(); }

class RoomModuleTest : public testing::ModuleTest {
 protected:
  // Race events all travel as "room.event" and differ only by the actionID in their data, so this
  // collects every one sent since the test began, in order of arrival.
  std::vector<std::string> RoomEvents() const {
    std::vector<std::string> out;
    for (const auto& data : peer.Requests("room.event")) out.push_back(data->ToJSONString());
    return out;
  }
  // Scripts the reply first, then joins and waits for the callback. A code other than "ok", such
  // as "wrongState", plays a refused join. The code must not be empty, because an empty result is
  // how the wait tells that no reply has come yet. The return type is void because ASSERT_TRUE
  // requires it.
  void JoinRoom(const char* code = "ok") {
    peer.Answer("room.join", R(code, R"({"state":"wait","users":[]})"));
    std::string result;
    Room().Join("race", 77, [&](const std::string& c, const std::string&, const auto&) { result = c; });
    ASSERT_TRUE(Pump([&] { return !result.empty(); }));
  }
};

// The callback writes through a reference to out, so that string must live until the reply has
// been handled. The same holds for the other factories.
RecordingCall Join() {
  return [](std::string& out) {
    return Room().Join("race", 77, [&out](const std::string& code, const std::string& state,
                                          const std::vector<RoomJoinUser>& users) {
      out = code + "|" + state + "|" + Json(users);
    });
  };
}
// The request takes target, time and points, while the callback receives place, points and time.
// Keep the two orders apart when editing: 61234 is the second argument going out but the last
// value coming back.
RecordingCall Finish() {
  return [](std::string& out) {
    return Room().GameFinish(0, 61234, 870, [&out](const std::string& code, std::int32_t place, std::int32_t points,
                                                   std::int32_t time) {
      out = code + "|" + std::to_string(place) + "|" + std::to_string(points) + "|" + std::to_string(time);
    });
  };
}
RecordingCall Broadcast() {
  return [](std::string& out) {
    return Room().Broadcast("hi", [&out](const std::string& code, const std::string& msg) { out = code + "|" + msg; });
  };
}

TEST_F(RoomModuleTest, RepliesReachTheCallbackWithTheirDefaults) {
  // A null among the users becomes a user with id 0 and an empty name instead of being dropped.
  // Numbers sent as text are converted, so points "870" arrives as 870. A reply with an error code
  // and no fields still calls back, with empty texts, zeros or an empty list.
  RunReplyCases({
      {"join", Join(), "room.join",
       R("ok", R"({"state":"wait","users":[{"id":4,"name":"Ann","isOwner":true,"isBot":false},null]})"),
       R"(ok|wait|[{"id":4,"name":"Ann","isOwner":true},{"id":0,"name":"","isOwner":false}])"},
      {"join without state and users", Join(), "room.join", R("alreadyInRoom", "{}"), "alreadyInRoom||[]"},
      {"finish", Finish(), "room.event/game.finish", R("ok", R"({"place":2,"points":"870","time":61234})"),
       "ok|2|870|61234"},
      {"finish without values", Finish(), "room.event/game.finish", R("alreadyFinished", "{}"),
       "alreadyFinished|0|0|0"},
      {"broadcast", Broadcast(), "room.broadcast", R("ok", R"({"msg":"hi"})"), "ok|hi"},
      {"broadcast without msg", Broadcast(), "room.broadcast", R("ok", "{}"), "ok|"},
  });
  // Unlike the null above, which yields a default user, a plain number among the users spoils the
  // reply even though the entry before it is well formed.
  RunFaultCases("room.join", {{"a member that is a number",
                               [](bool& called) {
                                 return Room().Join("race", 77, [&called](auto&&...) { called = true; });
                               },
                               "room.join", R("ok", R"({"users":[{"id":1},3]})")}});
}

// Race events wait for the joined room and go out once it is.
TEST_F(RoomModuleTest, RoomEventsWaitUntilTheRoomIsJoined) {
  // The part after the slash picks the action, so this answer serves game.ready and not the
  // game.finish sent after it.
  peer.Answer("room.event/game.ready", "ok", "{}");
  std::vector<std::string> codes;
  EXPECT_TRUE(Room().GameReady([&](const std::string& code) { codes.push_back(code); }));
  EXPECT_TRUE(Room().GameFinish(0, 61234, 870));
  // Without the barrier the next check could pass merely because the events had not had time to
  // travel.
  Barrier();
  EXPECT_TRUE(RoomEvents().empty()) << "held before the join";
  JoinRoom();
  ASSERT_TRUE(Pump([&] { return RoomEvents().size() == 2; }));
  // Held events leave in the order they were made. The actionID comes after an event's own fields,
  // and a targetID of 0 is written out.
  EXPECT_EQ(RoomEvents(), (std::vector<std::string>{R"({"actionID":"game.ready"})",
                                                    R"({"targetID":0,"time":61234,"points":870,"actionID":"game.finish"})"}));
  ASSERT_TRUE(Pump([&] { return codes.size() == 1; }));
  EXPECT_EQ(codes[0], "ok");
}

// A dead room drops the held requests (their callbacks never run) and raises
// Dead for every handler, in the order they were added; so does a failed join.
TEST_F(RoomModuleTest, ADeadRoomDropsHeldRequests) {
  // Both endings run in one fixture, so the second pass starts from the state the refused join
  // left. The connections and counters live inside the loop, which keeps one pass from counting
  // for the other.
  for (const char* ending : {"join refused", "room.dead"}) {
    SCOPED_TRACE(ending);
    int called = 0;
    EXPECT_TRUE(Room().GameFinish(-1, 50000, 10, [&](auto&&...) { ++called; }));
    EXPECT_TRUE(Room().Broadcast("late", [&](auto&&...) { ++called; }));
    std::vector<std::string> dead;
    ScopedConnection first = Room().Dead().Connect([&](const std::string& code) { dead.push_back("1:" + code); });
    ScopedConnection second = Room().Dead().Connect([&](const std::string& code) { dead.push_back("2:" + code); });
    if (std::string(ending) == "room.dead") {
      peer.Push("room.dead", "ok");
      ASSERT_TRUE(Pump([&] { return dead.size() == 2; }));
      EXPECT_EQ(dead, (std::vector<std::string>{"1:ok", "2:ok"}));
      // Joining successfully is what proves the drop: requests that were still being held would be
      // sent at this point.
      JoinRoom();
    } else {
      // A refused join discards the held requests but does not raise Dead; only the push does that
      // here.
      JoinRoom("wrongState");
      EXPECT_TRUE(dead.empty());
    }
    Barrier();
    EXPECT_TRUE(peer.Requests("room.broadcast").empty());
    EXPECT_TRUE(RoomEvents().empty());
    EXPECT_EQ(called, 0);
  }
  // A room joined later takes new events at once.
  JoinRoom();
  // RoomEvents covers the whole test, so a size of exactly 1 also shows that neither dropped
  // finish event went out late.
  EXPECT_TRUE(Room().GameSetOwner());
  ASSERT_TRUE(Pump([&] { return RoomEvents().size() == 1; }));
  EXPECT_EQ(RoomEvents()[0], R"({"actionID":"game.setOwner"})");
}

TEST_F(RoomModuleTest, LeaveIsSentWithoutWaitingAndRefusedWithoutARoom) {
  // No join has been tried yet, so the client has no grounds to refuse and lets the peer decide.
  EXPECT_TRUE(Room().Leave());
  ASSERT_TRUE(Pump([&] { return peer.Requests("room.leave").size() == 1; }));
  EXPECT_EQ(peer.Requests("room.leave")[0]->ToJSONString(), "{}");
  JoinRoom("wrongState");  // the client now knows no room is joined
  // The call returns true even though nothing is sent, so the result does not reveal a local
  // refusal. The count of 1 is the request from the first call.
  EXPECT_TRUE(Room().Leave());
  Barrier();
  EXPECT_EQ(peer.Requests("room.leave").size(), 1u) << "refused locally";
}

TEST_F(RoomModuleTest, PushesReachTheirEvents) {
  std::vector<std::string> seen;
  ScopedConnection left = Room().Left().Connect(
      [&](const std::string& code, std::int32_t user) { seen.push_back("left " + code + "|" + std::to_string(user)); });
  ScopedConnection start = Room().GameStart().Connect([&](const std::string& code) { seen.push_back("start " + code); });
  ScopedConnection finished = Room().GameFinished().Connect(
      [&](const std::string& code, std::int32_t place, std::int32_t points, std::int32_t time) {
        seen.push_back("finished " + code + "|" + std::to_string(place) + "|" + std::to_string(points) + "|" +
                       std::to_string(time));
      });
  // The result case lists time before points in its data, yet the event delivers points first,
  // giving 2|120|41000. The chest form uses the same push type with other fields, so place, points
  // and time all read 0.
  RunPushCases(seen, {
                         {"left", "room.left", "ok", R"({"userID":42})", "left ok|42"},
                         {"left without user", "room.left", "ok", "{}", "left ok|0"},
                         {"start", "game.start", "ok", "", "start ok"},
                         {"racer result", "game.finished", "ok", R"({"place":2,"time":41000,"points":120,"id":55})",
                          "finished ok|2|120|41000"},
                         {"chest form", "game.finished", "ok", R"({"chestID":3,"isTempChest":false})",
                          "finished ok|0|0|0"},
                     });
}

// The facade lets go of its modules on Dispose; a module someone still
// holds keeps hearing pushes, and one that goes while its own event is being
// raised finishes the raise safely.
TEST_F(RoomModuleTest, ModuleLifetimeAroundDispose) {
  std::shared_ptr<TrelkApiModuleRoom> held = TrelkApi::Room();
  std::vector<std::string> dead;
  // Handlers run in the order they were connected, so the module is destroyed before the second
  // one is reached. Seeing "2:ok" afterwards shows that the raise does not depend on the module
  // staying alive. Both connections also outlive the event they belong to and must still
  // disconnect cleanly.
  ScopedConnection first = held->Dead().Connect([&](const std::string& code) {
    dead.push_back("1:" + code);
    TrelkApi::Dispose();
    held.reset();  // the last owner: the module goes mid-raise
  });
  ScopedConnection second = held->Dead().Connect([&](const std::string& code) { dead.push_back("2:" + code); });
  peer.Push("room.dead", "ok");
  ASSERT_TRUE(Pump([&] { return dead.size() == 2; }));
  EXPECT_EQ(dead, (std::vector<std::string>{"1:ok", "2:ok"}));
  EXPECT_FALSE(TrelkApi::Room());

  TrelkApi::Initialize();
  std::shared_ptr<TrelkApiModuleRoom> kept = TrelkApi::Room();
  TrelkApi::Dispose();
  std::vector<std::int32_t> left;
  ScopedConnection onLeft = kept->Left().Connect([&](const std::string&, std::int32_t user) { left.push_back(user); });
  peer.Push("room.left", "ok", R"({"userID":5})");
  ASSERT_TRUE(Pump([&] { return left.size() == 1; }));
  EXPECT_EQ(left[0], 5);
  // This was the last owner, since the facade had already let go. The connection onLeft is still
  // in scope, so the silence comes from the module being gone and not from a disconnected handler.
  kept.reset();
  peer.Push("room.left", "ok", R"({"userID":6})");
  Barrier();
  EXPECT_EQ(left.size(), 1u) << "a module that is gone hears nothing";
}

}  // namespace
}  // namespace server_api
