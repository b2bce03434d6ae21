/*
 * Runs several clients in one process and checks what each receives when one of them raises an
 * event or makes a remote call. A test builds a room, sends, lets frames pass so the messages can
 * travel, then reads each member's recorded events or the calls logged by NetObjects. Reading
 * before frames have run shows what happens locally at once, which one test uses on purpose.
 * Members are indexed from 0 while senders are numbered from 1, and member 1 is the master
 * throughout.
 */
#include <gtest/gtest.h>

#include "net_objects.h"
#include "room_fixture.h"

namespace realtime_test {
namespace {

using rt::EventCaching;
using rt::ReceiverGroup;

TEST_F(RoomFixture, EventsReachEachReceiverGroupWithTheirSender) {
  auto m = Room(3);
  struct Case {
    ReceiverGroup group;
    int sender;
    // One flag per member, in member order.
    std::vector<bool> reached;
  } cases[] = {
      {ReceiverGroup::Others, 1, {false, true, true}},
      {ReceiverGroup::All, 2, {true, true, true}},
      {ReceiverGroup::MasterClient, 3, {true, false, false}},
      {ReceiverGroup::MasterClient, 1, {true, false, false}},
  };
  // A fresh code per case, 10 to 13, so an event arriving late from the previous case cannot pass
  // for the current one.
  int code = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(code);
    for (Member* x : m) x->rec.events.clear();
    // The payload mixes a string, a bool, an int, a float and a double, to check that each
    // survives the trip.
    ASSERT_TRUE(m[c.sender - 1]->RaiseEvent(code, {std::string("car"), true, 3, 1.5f, 2.5}, {c.group}));
    Frames(3);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(m[i].rec.events.size(), c.reached[i] ? 1u : 0u) << "member " << i + 1;
      if (!c.reached[i]) continue;
      const rt::EventData& e = m[i].rec.events[0];
      EXPECT_EQ(e.code, code);
      EXPECT_EQ(e.sender, c.sender);
      EXPECT_EQ(e.customData, (rt::ValueArray{std::string("car"), true, 3, 1.5f, 2.5}));
    }
    ++code;
  }
}

TEST_F(RoomFixture, CachedEventsAreReplayedToLaterJoinersInOrder) {
  auto m = Room(2);
  m[0]->RaiseEvent(0, {std::string("map")}, {ReceiverGroup::Others, EventCaching::AddToRoomCache});
  m[0]->RaiseEvent(3, {std::string("standings")}, {ReceiverGroup::Others});
  m[0]->RaiseEvent(7, {std::string("chunk 0")}, {ReceiverGroup::Others, EventCaching::AddToRoomCache});
  // Cached as well, but meant for the master. Member 1 still holds that role when the late member
  // joins, so it is not replayed.
  m[1]->RaiseEvent(2, {}, {ReceiverGroup::MasterClient, EventCaching::AddToRoomCache});
  Frames(3);
  Member& late = Connected("late");
  late->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return late->InRoom(); }));
  Frames(2);
  EXPECT_EQ(late.rec.EventCodes(), (std::vector<int>{0, 7})) << "uncached and master-only events stay behind";
  // A replayed event keeps its first sender, even though it reaches the newcomer long after it was
  // raised.
  EXPECT_EQ(late.rec.events[0].sender, 1);
}

TEST_F(RoomFixture, ALeaversCachedEventsGoOnlyWhenTheRoomCleansUp) {
  for (bool cleanup : {false, true}) {
    SCOPED_TRACE(cleanup);
    // The second pass needs a room with the other cleanup setting, so the first pass's members go
    // and the driver and hub run before Room is called again.
    members_.clear();
    driver_.RunFor(0.2);
    hub_.Pump();
    rt::RoomOptions opts;
    opts.cleanupCacheOnLeave = cleanup;
    auto m = Room(2, opts);
    m[1]->RaiseEvent(5, {std::string("coin")}, {ReceiverGroup::Others, EventCaching::AddToRoomCache});
    Frames(2);
    // Member 1 stays behind and keeps the room alive; otherwise there would be no cache left to
    // compare.
    m[1]->LeaveRoom();
    Frames(2);
    Member& late = Connected("late");
    late->JoinRoom("race");
    ASSERT_TRUE(RunUntil([&] { return late->InRoom(); }));
    Frames(2);
    EXPECT_EQ(late.rec.events.size(), cleanup ? 0u : 1u);
  }
}

TEST_F(RoomFixture, EachSendersEventsArriveInOrderDespiteDifferentDelays) {
  auto m = Room(3);
  m[0]->SetSimulatedLatency(0.05);
  m[1]->SetSimulatedLatency(0.01);
  m[2]->SetSimulatedLatency(0.03);
  for (int i = 0; i < 20; ++i) {
    // Event 10 leaves with a 50 ms delay and event 11 with none, so sorting by delay alone could
    // deliver 11 first.
    m[0]->RaiseEvent(1, {i}, {ReceiverGroup::All});
    m[1]->RaiseEvent(2, {i}, {ReceiverGroup::All});
    if (i == 10) m[0]->SetSimulatedLatency(0.0);  // a shorter delay never overtakes
    Frames(1);
  }
  Frames(30);
  for (Member* x : m) {
    std::vector<int> from1, from2;
    for (const auto& e : x->rec.events) (e.sender == 1 ? from1 : from2).push_back(*rt::ValueAs<int>(e.customData[0]));
    // The sorted check below would also accept lost or doubled events; the exact count of 20 rules
    // out a plain loss or an extra copy.
    ASSERT_EQ(from1.size(), 20u);
    ASSERT_EQ(from2.size(), 20u);
    EXPECT_TRUE(std::is_sorted(from1.begin(), from1.end()));
    EXPECT_TRUE(std::is_sorted(from2.begin(), from2.end()));
  }
}

TEST_F(RoomFixture, RefusedEventsAreLoggedAndNeverSent) {
  auto m = Room(2);
  en::LogCapture log;
  // Parentheses matter: this makes one element more than the limit, while braces would make a list
  // of two values.
  rt::ValueArray huge(rt::kMaxArrayElements + 1, 1);
  EXPECT_FALSE(m[0]->RaiseEvent(200, {}));
  EXPECT_FALSE(m[0]->RaiseEvent(-1, {}));
  EXPECT_FALSE(m[0]->RaiseEvent(4, {en::Vector3{1, 2, 3}}));
  EXPECT_FALSE(m[0]->RaiseEvent(4, huge));
  EXPECT_FALSE(m[0]->RaiseEvent(4, {std::string(rt::kMaxTextBytes + 1, 'x')}));
  // One warning for each of the five refusals: two codes, an unsupported type, too many elements
  // and too long a text.
  EXPECT_EQ(log.Count(en::LogLevel::Warning), 5u);
  Frames(3);
  EXPECT_TRUE(m[1].rec.events.empty());
}

TEST_F(RoomFixture, RemoteCallsRunOnEveryMemberInOneOrder) {
  NetObjects objects;
  auto m = Room(3);
  // Delays of 10, 20 and 30 ms, so calls made in the same round reach the hub at different times.
  for (Member* x : m) x->client->SetSimulatedLatency(0.01 * x->client->LocalPlayer()->actorNumber);
  en::GameObject* car = m[0]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {std::string("p1"), 0});
  ASSERT_NE(car, nullptr);
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 3; }));

  // Every member calls on the same car, each call to all through the hub.
  for (int round = 0; round < 5; ++round)
    for (Member* x : m) {
      // Each client holds its own copy of the car, so the view is looked up by the shared id
      // instead of using the creator's component.
      rt::NetworkView* view = x->client->GetView(car->GetComponent<rt::NetworkView>()->ViewId());
      ASSERT_NE(view, nullptr);
      view->RPC("Boost", rt::RpcTarget::AllViaServer, {x->client->LocalPlayer()->actorNumber});
    }
  // No frame has run since the calls, so a sender that ran its own call at once would show up
  // here.
  EXPECT_TRUE(objects.Calls(m[0].client.get()).empty()) << "the sender runs it only when echoed";
  ASSERT_TRUE(RunUntil([&] {
    // Five rounds of three callers make 15 calls, and each member must run them all.
    for (Member* x : m)
      if (objects.Calls(x->client.get()).size() != 15) return false;
    return true;
  }));
  EXPECT_EQ(objects.Calls(m[0].client.get()), objects.Calls(m[1].client.get()));
  EXPECT_EQ(objects.Calls(m[0].client.get()), objects.Calls(m[2].client.get()));
}

TEST_F(RoomFixture, CallsToTheMasterRunThereAloneAndUnknownNamesAreLogged) {
  NetObjects objects;
  auto m = Room(2);
  en::GameObject* car = m[0]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {});
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 2; }));
  rt::NetworkView* copy = m[1]->GetView(car->GetComponent<rt::NetworkView>()->ViewId());
  copy->RPC("ApplyOtherPlayerImpact", rt::RpcTarget::MasterClient);
  ASSERT_TRUE(RunUntil([&] { return !objects.Calls(m[0].client.get()).empty(); }));
  // Extra frames after the master has run the call, so a stray run on member 2 would have time to
  // appear.
  Frames(2);
  EXPECT_EQ(objects.Calls(m[0].client.get()), (std::vector<std::string>{"ApplyOtherPlayerImpact from 2"}));
  EXPECT_TRUE(objects.Calls(m[1].client.get()).empty());

  en::LogCapture log;
  copy->RPC("FlareEndNobodyRegistered", rt::RpcTarget::AllViaServer);
  Frames(3);
  // The call goes to both members and each warns once about the unknown name.
  EXPECT_EQ(log.Count(en::LogLevel::Warning), 2u);
  EXPECT_TRUE(log.Contains(en::LogLevel::Warning, "\"FlareEndNobodyRegistered\" is not registered"));
}

}  // namespace
}  // namespace realtime_test
