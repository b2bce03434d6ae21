/*
 * Puts a member that speaks raw records and bytes into a room of ordinary clients and checks that
 * the hub refuses what it may not send, leaving the others' state as it was. RawMember attaches to
 * the hub directly, so its records skip whatever checks a client makes first. Well-formed records
 * that break a room rule are judged by the warning they log, while undecodable bytes also make the
 * submit return false. The remaining tests use ordinary members for the room clock and for event
 * handlers that disconnect or throw.
 */
#include <gtest/gtest.h>

#include "net_objects.h"
#include "room_fixture.h"

namespace realtime_test {
namespace {

// A member that talks to the hub in bytes, as a transport would, and can
// send whatever it likes.
class RawMember : public rt::detail::HubLink {
 public:
  // Attach must come first, as it yields the connection id the operations need. The one Pump
  // handles both, so a successful join has already set actor when the constructor returns.
  RawMember(rt::RoomHub& hub, double now) : hub_(hub) {
    conn_ = hub_.Attach(this);
    hub_.Submit(conn_, rt::detail::ConnectOp{}, now);
    hub_.Submit(conn_, rt::detail::JoinRoomOp{"race", "raw", {}, ""}, now);
    hub_.Pump();
  }
  // The hub was given this object's pointer in Attach, so the link has to be cut before the object
  // dies. The hub must therefore outlive it.
  ~RawMember() { hub_.Detach(conn_); }
  void Deliver(rt::detail::Downstream m) override {
    // The actor number is read before the move below empties the message. It stays 0 until a room
    // is entered.
    if (auto* e = std::get_if<rt::detail::RoomEnteredMsg>(&m)) actor = e->localActor;
    received.push_back(std::move(m));
  }
  void HubGone() override {}
  bool Send(const rt::Record& r) { return hub_.SubmitEncoded(conn_, rt::Encode(r)); }
  bool SendBytes(const std::vector<std::uint8_t>& b) { return hub_.SubmitEncoded(conn_, b); }

  int actor = 0;
  std::vector<rt::detail::Downstream> received;

 private:
  rt::RoomHub& hub_;
  int conn_;
};

TEST_F(RoomFixture, TheHubRefusesWhatAMemberMayNotSend) {
  NetObjects objects;
  auto m = Room(2);
  en::GameObject* car = m[0]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {});
  en::GameObject* traffic = m[0]->InstantiateRoomObject(kCarPath, {}, en::Quaternion::identity(), {});
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 2 && objects.CopiesOf(traffic) == 2; }));
  int carId = car->GetComponent<rt::NetworkView>()->ViewId();
  int trafficId = traffic->GetComponent<rt::NetworkView>()->ViewId();
  RawMember raw(hub_, driver_.Clock().Now());
  ASSERT_EQ(raw.actor, 3);
  Frames(2);
  // Drops events recorded during set-up, so the later check for empty lists covers just the
  // hostile traffic.
  for (Member* x : m) x->rec.events.clear();

  // Apart from the join and leave notices, each record truthfully names actor 3 as sender, so it
  // is the action that gets refused.
  struct Case {
    const char* name;
    rt::Record record;
    const char* logged;
  } cases[] = {
      {"a stream for an object it does not control", rt::StreamRecord{3, carId, 0.0, {en::Vector3{}}},
       "does not control"},
      {"a stream for a room object while not master", rt::StreamRecord{3, trafficId, 0.0, {1}},
       "does not control"},
      {"a destroy of another's object", rt::DestroyRecord{3, carId}, "neither owner nor master"},
      {"a master switch while not master", rt::MasterSwitchRecord{3, 3}, "not the master"},
      {"a scene load while not master", rt::SceneLoadRecord{3, "RaceScene"}, "not the master"},
      {"an object in another member's id range",
       rt::InstantiateRecord{3, 100099, 3, kCarPath, {}, {}, 0.0, {}}, "outside its range"},
      {"a room object while not master",
       rt::InstantiateRecord{3, 300001, 0, kCarPath, {}, {}, 0.0, {}}, "owner 0"},
      {"another member's properties", rt::PropertyChangeRecord{3, 1, {{"ready", true}}},
       "not its own properties"},
      {"a join notice", rt::JoinRecord{9, "ghost", {}}, "only the hub"},
      {"a leave notice", rt::LeaveRecord{1, false}, "only the hub"},
      {"a call on an unknown object", rt::CallRecord{3, 777, "Kill", rt::RpcTarget::AllViaServer, 0.0, {}},
       "no object 777"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case: several share an expected text, and an earlier warning would
    // otherwise satisfy a later one.
    en::LogCapture log;
    raw.Send(c.record);
    hub_.Pump();
    EXPECT_TRUE(log.Contains(en::LogLevel::Warning, c.logged)) << (log.Lines().empty() ? "" : log.Lines()[0].text);
  }
  Frames(3);
  EXPECT_TRUE(m[0]->IsMasterClient());
  EXPECT_NE(m[1]->GetView(carId), nullptr);
  EXPECT_FALSE(m[0]->GetPlayer(1)->customProperties.contains("ready"));
  // Two clients plus the raw member: ghost 9 was not added and the notice that 1 left removed
  // nobody.
  EXPECT_EQ(m[1]->PlayerList().size(), 3u);

  // Bytes that do not decode are refused before they reach the room.
  en::LogCapture log;
  std::vector<std::uint8_t> hugeArray = {0x96, 0x01, 0x01, 0x05, 0x00, 0x00, 0xdd, 0x7f, 0xff, 0xff, 0xff};
  auto wrongKind = rt::Encode(rt::EventRecord{3, 4, rt::ReceiverGroup::All, rt::EventCaching::DoNotCache,
                                              {en::Quaternion::identity()}});
  // The encoder writes code 230 without complaint, so the range is enforced on decoding.
  auto badCode = rt::Encode(rt::EventRecord{3, 230, rt::ReceiverGroup::All, rt::EventCaching::DoNotCache, {}});
  EXPECT_FALSE(raw.SendBytes(hugeArray));
  EXPECT_FALSE(raw.SendBytes(wrongKind));
  EXPECT_FALSE(raw.SendBytes(badCode));
  EXPECT_EQ(log.Count(en::LogLevel::Warning), 3u);
  EXPECT_TRUE(log.Contains(en::LogLevel::Warning, "event code 230"));
  Frames(3);
  for (Member* x : m) EXPECT_TRUE(x->rec.events.empty());

  // A record claiming another sender is relayed as its true sender.
  raw.Send(rt::EventRecord{1, 4, rt::ReceiverGroup::Others, rt::EventCaching::DoNotCache,
                           {std::string("p1"), true}});
  ASSERT_TRUE(RunUntil([&] { return !m[0].rec.events.empty(); }));
  // The record claimed to be from actor 1, which is m[0] itself; it arrives marked with the
  // connection's own number, 3.
  EXPECT_EQ(m[0].rec.events[0].sender, 3);
}

TEST_F(RoomFixture, EveryMemberReadsTheSameMonotonicRoomClock) {
  auto m = Room(3);
  // Latency delays m[1]'s messages but must not shift its clock, hence the exact comparison below.
  m[1]->SetSimulatedLatency(0.2);
  double last = -1;
  for (int i = 0; i < 10; ++i) {
    double t = m[0]->Time();
    EXPECT_EQ(m[1]->Time(), t);
    EXPECT_EQ(m[2]->Time(), t);
    EXPECT_GT(t, last);
    last = t;
    Frames(1);
  }
}

TEST_F(RoomFixture, EventsCanBeHeardThroughAScopedConnection) {
  auto m = Room(2);
  std::vector<int> heard;
  {
    en::ScopedConnection c = m[1]->Events().EventReceived.Connect(
        [&](const rt::EventData& e) { heard.push_back(e.code); });
    m[0]->RaiseEvent(3, {});
    // The event has to arrive before the closing brace, where the connection ends; event 4 then
    // reaches the recorder alone.
    Frames(3);
  }
  m[0]->RaiseEvent(4, {});
  Frames(3);
  EXPECT_EQ(heard, std::vector<int>{3});
  EXPECT_EQ(m[1].rec.EventCodes(), (std::vector<int>{3, 4}));
}

TEST_F(RoomFixture, AFailingCallbackIsLoggedAndTheOthersStillRun) {
  auto m = Room(2);
  // Removing and re-adding the recorder registers it after the throwing handler, so its hearing
  // event 3 shows that the throw did not cut off later handlers.
  m[1]->RemoveCallbackTarget(&m[1].rec);
  en::ScopedConnection bad = m[1]->Events().EventReceived.Connect(
      [](const rt::EventData&) { throw std::runtime_error("boom"); });
  m[1]->AddCallbackTarget(&m[1].rec);
  en::LogCapture log;
  m[0]->RaiseEvent(3, {});
  Frames(3);
  EXPECT_TRUE(log.Contains(en::LogLevel::Error, "boom"));
  EXPECT_EQ(m[1].rec.EventCodes(), std::vector<int>{3});
}

}  // namespace
}  // namespace realtime_test
