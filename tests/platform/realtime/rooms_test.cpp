/*
 * Covers the life of a connection and a room as clients see it: connecting, creating and joining,
 * properties, numbering, the master role, and how targets and hubs may go away. Most tests follow
 * one pattern: a call returns at once to say whether the request was accepted, the hub's answer
 * arrives over later frames, and RunUntil waits for it. Room gives ready members whose actor
 * numbers follow their order, so m[1] is actor 2.
 */
#include <gtest/gtest.h>

#include "platform/engine/subscriptions.h"
#include "room_fixture.h"

namespace realtime_test {
namespace {

using rt::ClientState;
using rt::ErrorCode;

TEST_F(RoomFixture, ConnectReportsStatesAndTheMasterServer) {
  Member& a = AddClient("a");
  EXPECT_EQ(a->State(), ClientState::PeerCreated);
  ASSERT_TRUE(a->ConnectUsingSettings());
  // The state changes within the call, before any frame runs; being connected takes an answer.
  EXPECT_EQ(a->State(), ClientState::ConnectingToMaster);
  EXPECT_FALSE(a->IsConnected());
  ASSERT_TRUE(RunUntil([&] { return a.rec.Has("connected"); }));
  EXPECT_TRUE(a->IsConnectedAndReady());
  EXPECT_EQ(a->Region(), "local");
  EXPECT_EQ(rt::ToString(a->State()), "ConnectedToMasterServer");
  EXPECT_FALSE(a->ConnectUsingSettings()) << "a second connect while connected";

  a->Disconnect();
  ASSERT_TRUE(RunUntil([&] { return a->State() == ClientState::Disconnected; }));
  EXPECT_TRUE(a.rec.Has("disconnected DisconnectByClientLogic"));
  // The whole sequence is compared, so a skipped or repeated state fails. PeerCreated is missing
  // because it is the starting state and not a change.
  EXPECT_EQ((std::vector<ClientState>{ClientState::ConnectingToMaster, ClientState::ConnectedToMaster,
                                      ClientState::Disconnecting, ClientState::Disconnected}),
            a.rec.states);
}

TEST_F(RoomFixture, ConnectWithoutAHubFailsWithACause) {
  rt::ClientOptions o;
  o.clock = &driver_.Clock();
  // A client can be made without a hub; the failure shows up only once it connects.
  auto client = rt::CreateClient(nullptr, o);
  Recorder rec;
  client->AddCallbackTarget(&rec);
  client->ConnectUsingSettings();
  Frames(2);
  // Comparing the full list also proves that "connected" was never reported.
  EXPECT_EQ(rec.lines, std::vector<std::string>{"disconnected ExceptionOnConnect"});
}

TEST_F(RoomFixture, JoinBeforeCreateFailsAndARetrySucceeds) {
  Member& owner = Connected("owner");
  Member& joiner = Connected("joiner");
  ASSERT_TRUE(joiner->JoinRoom("race"));
  // Waits for whatever answer comes, so a wrong code fails in the comparison below and not as a
  // timeout.
  ASSERT_TRUE(RunUntil([&] { return !joiner.rec.lines.empty() && joiner.rec.lines.back() != "connected"; }));
  EXPECT_EQ(joiner.rec.lines.back(), "join failed " + std::to_string(static_cast<int>(ErrorCode::RoomNotFound)));
  // A failed join leaves the client on the master server, from where it can ask again.
  EXPECT_EQ(joiner->State(), ClientState::ConnectedToMaster);

  rt::RoomOptions opts;
  opts.maxPlayers = 4;
  ASSERT_TRUE(owner->CreateRoom("race", opts));
  ASSERT_TRUE(RunUntil([&] { return owner->InRoom(); }));
  EXPECT_TRUE(owner.rec.Has("created"));
  ASSERT_TRUE(joiner->JoinRoom("race"));
  ASSERT_TRUE(RunUntil([&] { return joiner->InRoom(); }));
  EXPECT_FALSE(joiner.rec.Has("created"));
  // The owner is 1, and the failed join took no number.
  EXPECT_EQ(joiner->LocalPlayer()->actorNumber, 2);
  EXPECT_TRUE(owner->IsMasterClient());
  EXPECT_FALSE(joiner->IsMasterClient());
  ASSERT_TRUE(RunUntil([&] { return owner.rec.Has("entered 2"); }));
}

TEST_F(RoomFixture, RefusedRoomOperationsCarryDistinctCodes) {
  rt::RoomOptions two;
  // Two places for two members, so the first case below finds the room full.
  two.maxPlayers = 2;
  auto members = Room(2, two);
  Member& late = Connected("late");
  Member& other = Connected("other");

  struct Case {
    std::function<void()> act;
    std::string expected;
  } cases[] = {
      {[&] { late->JoinRoom("race"); }, "join failed " + std::to_string(static_cast<int>(ErrorCode::RoomFull))},
      {[&] { late->CreateRoom("race", {}); },
       "create failed " + std::to_string(static_cast<int>(ErrorCode::RoomAlreadyExists))},
      {[&] { late->JoinRandomRoom(); },
       "random failed " + std::to_string(static_cast<int>(ErrorCode::NoRandomMatchFound))},
  };
  for (const Case& c : cases) {
    // The same client runs all the cases, so each waits for one line more than it had before.
    std::size_t before = late.rec.lines.size();
    c.act();
    ASSERT_TRUE(RunUntil([&] { return late.rec.lines.size() > before; })) << c.expected;
    EXPECT_EQ(late.rec.lines.back(), c.expected);
  }

  // A closed room refuses joins; only the master may close it.
  members[1]->LeaveRoom();
  // The freed place matters: were the room still full, the next refusal could be for that reason
  // and not because it is closed.
  ASSERT_TRUE(RunUntil([&] { return members[0]->PlayerList().size() == 1; }));
  EXPECT_FALSE(members[1]->SetRoomOpen(false));
  ASSERT_TRUE(members[0]->SetRoomOpen(false));
  // Closing takes effect on the master's own view only after some frames, so the join waits for
  // it.
  ASSERT_TRUE(RunUntil([&] { return !members[0]->CurrentRoom()->IsOpen(); }));
  other->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return other.rec.lines.back() != "connected"; }));
  EXPECT_EQ(other.rec.lines.back(), "join failed " + std::to_string(static_cast<int>(ErrorCode::RoomClosed)));
}

TEST_F(RoomFixture, JoinRandomTakesOnlyVisibleOpenRooms) {
  Member& hidden = Connected("hidden");
  rt::RoomOptions invisible;
  invisible.isVisible = false;
  hidden->CreateRoom("hidden", invisible);
  Member& shown = Connected("shown");
  rt::RoomOptions visible;
  visible.customRoomProperties = {{"track", 7}, {"secret", 1}};
  // Just the keys named here reach the room list; "secret" stays inside the room.
  visible.customRoomPropertiesForLobby = {"track"};
  shown->CreateRoom("shown", visible);
  ASSERT_TRUE(RunUntil([&] { return hidden->InRoom() && shown->InRoom(); }));

  auto listed = hub_.ListRooms();
  // Both rooms exist by now, so a single entry means the invisible one was left out.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "shown");
  EXPECT_EQ(listed[0].lobbyProperties, (rt::Properties{{"track", 7}}));

  Member& r = Connected("random");
  r->JoinRandomRoom();
  ASSERT_TRUE(RunUntil([&] { return r->InRoom(); }));
  EXPECT_EQ(r->CurrentRoom()->name, "shown");
}

TEST_F(RoomFixture, PropertiesAreEchoedToEveryMemberIncludingTheSetter) {
  rt::RoomOptions opts;
  opts.customRoomProperties = {{"StartTime", 999}, {"ready", false}};
  auto m = Room(3, opts);
  // A member that joins later receives the properties the room was created with.
  EXPECT_EQ(rt::ValueAs<int>(m[2]->CurrentRoom()->CustomProperties().at("StartTime")), 999);

  // The key changes kind, from int to double.
  ASSERT_TRUE(m[0]->SetRoomProperties({{"StartTime", 12.5}, {"startPlace0", 2}}));
  EXPECT_EQ(rt::ValueAs<int>(m[0]->CurrentRoom()->CustomProperties().at("StartTime")), 999)
      << "applied only when the hub echoes it";
  ASSERT_TRUE(RunUntil([&] {
    for (Member* x : m)
      if (x->rec.roomChanges.empty()) return false;
    return true;
  }));
  for (Member* x : m) {
    // Two keys set in one call arrive as one update, for the setter as for the others.
    EXPECT_EQ(x->rec.roomChanges.size(), 1u);
    EXPECT_EQ(x->rec.roomChanges[0], (rt::Properties{{"StartTime", 12.5}, {"startPlace0", 2}}));
    EXPECT_EQ(rt::ValueAs<double>(x->client->CurrentRoom()->CustomProperties().at("StartTime")), 12.5);
  }

  ASSERT_TRUE(m[1]->SetLocalPlayerProperties({{"ready", true}, {"raceReady", false}}));
  // The setter is awaited too, as its own change comes back to it like anyone else's.
  ASSERT_TRUE(RunUntil([&] { return !m[0].rec.playerChanges.empty() && !m[1].rec.playerChanges.empty(); }));
  EXPECT_EQ(m[1].rec.playerChanges[0].first, 2);
  const rt::Player* seen = m[0]->GetPlayer(2);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(rt::ValueAs<bool>(seen->customProperties.at("ready")), true);
  EXPECT_EQ(rt::ValueAs<bool>(m[1]->LocalPlayerProperties().at("ready")), true);

  // A null value removes the key.
  m[0]->SetRoomProperties({{"ready", std::monostate{}}});
  ASSERT_TRUE(RunUntil([&] { return !m[2]->CurrentRoom()->CustomProperties().contains("ready"); }));
}

TEST_F(RoomFixture, PlayerPropertiesSetBeforeJoiningAreCarriedIn) {
  auto m = Room(1);
  Member& j = Connected("j");
  ASSERT_TRUE(j->SetLocalPlayerProperties({{"ready", false}, {"raceReady", false}}));
  j->JoinRoom("race");
  // GetPlayer gives null until the owner has heard of the joiner, so this doubles as the wait.
  ASSERT_TRUE(RunUntil([&] { return m[0]->GetPlayer(2) != nullptr; }));
  // The whole map is compared: both keys came in with the join and nothing was added.
  EXPECT_EQ(m[0]->GetPlayer(2)->customProperties,
            (rt::Properties{{"ready", false}, {"raceReady", false}}));
  EXPECT_EQ(m[0]->GetPlayer(2)->nickName, "j");
}

TEST_F(RoomFixture, PropertiesOfRefusedKindsAreLoggedAndNotSent) {
  auto m = Room(2);
  en::LogCapture log;
  EXPECT_FALSE(m[0]->SetRoomProperties({{"pos", en::Vector3{1, 2, 3}}}));
  // A float is refused although a double is accepted, as with StartTime set to 12.5 above.
  EXPECT_FALSE(m[0]->SetLocalPlayerProperties({{"f", 1.5f}}));
  EXPECT_FALSE(m[0]->SetRoomProperties({{std::string(200, 'k'), 1}}));
  // Each of the three refused calls logs one warning.
  EXPECT_EQ(log.Count(en::LogLevel::Warning), 3u);
  // Gives a change sent by mistake time to arrive before its absence is checked.
  Frames(5);
  EXPECT_TRUE(m[1].rec.roomChanges.empty());
}

TEST_F(RoomFixture, MembersAreNumberedFromOneAndNumbersAreNeverReused) {
  auto m = Room(3);
  auto list = m[0]->PlayerList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->actorNumber, 1);
  EXPECT_EQ(list[1]->actorNumber, 2);
  EXPECT_EQ(list[2]->actorNumber, 3);
  EXPECT_EQ(list[1]->nickName, "p2");
  EXPECT_TRUE(list[0]->isMasterClient);

  m[1]->LeaveRoom();
  ASSERT_TRUE(RunUntil([&] { return m[1].rec.Has("left"); }));
  EXPECT_EQ(m[1].rec.lines.back(), "connected") << "back on the master server";
  m[1]->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return m[1]->InRoom(); }));
  // Numbers 1 to 3 were handed out, so the returning member becomes 4 even though 2 has been given
  // up.
  EXPECT_EQ(m[1]->LocalPlayer()->actorNumber, 4);
  ASSERT_TRUE(RunUntil([&] { return m[0].rec.Has("entered 4"); }));
  EXPECT_TRUE(m[0].rec.Has("gone 2"));
}

TEST_F(RoomFixture, TheMasterHandsOverOnRequestAndEveryMemberHearsIt) {
  auto m = Room(3);
  EXPECT_FALSE(m[1]->SetMasterClient(3)) << "only the master may hand over";
  ASSERT_TRUE(m[0]->SetMasterClient(3));
  // The old and the new master are included in the wait.
  ASSERT_TRUE(RunUntil([&] {
    for (Member* x : m)
      if (!x->rec.Has("master 3")) return false;
    return true;
  }));
  EXPECT_TRUE(m[2]->IsMasterClient());
  EXPECT_FALSE(m[0]->IsMasterClient());
  EXPECT_EQ(m[1]->MasterClient()->actorNumber, 3);
}

// The master leaving for good, dropping, or going inactive all hand the
// role to the next member.
TEST_F(RoomFixture, TheMasterLeavingHandsTheRoleOn) {
  enum class How { Leave, LeaveInactive, Drop, Disconnect };
  // Each round builds a new room called "race", so the previous one must be gone first. The 0.2 s
  // run outlasts the 100 ms time-to-live, and the room count confirms it.
  for (How how : {How::Leave, How::LeaveInactive, How::Drop, How::Disconnect}) {
    SCOPED_TRACE(static_cast<int>(how));
    members_.clear();
    driver_.RunFor(0.2);
    hub_.Pump();  // the last round's inactive members expire
    ASSERT_EQ(hub_.RoomCount(), 0);
    rt::RoomOptions opts;
    opts.playerTtlMs = 100;
    opts.cleanupCacheOnLeave = false;
    auto m = Room(3, opts);
    switch (how) {
      case How::Leave: m[0]->LeaveRoom(); break;
      // The argument makes the member leave as inactive; the others still hear that it is gone and
      // the role still moves.
      case How::LeaveInactive: m[0]->LeaveRoom(true); break;
      case How::Drop: m[0]->SimulateConnectionLoss(); break;
      case How::Disconnect: m[0]->Disconnect(); break;
    }
    ASSERT_TRUE(RunUntil([&] { return m[1].rec.Has("master 2") && m[2].rec.Has("master 2"); }));
    EXPECT_TRUE(m[1]->IsMasterClient());
    // Inactive members are not in the list, so it holds two whichever way the master went.
    EXPECT_EQ(m[2]->PlayerList().size(), 2u);
    EXPECT_TRUE(m[2].rec.Has("gone 1"));
    // Only a lost connection is reported to the dropped client as a timeout.
    if (how == How::Drop) {
      EXPECT_TRUE(m[0].rec.Has("disconnected ClientTimeout"));
    }
  }
}

TEST_F(RoomFixture, AnInactiveMemberHoldsItsPlaceForItsTimeToLive) {
  rt::RoomOptions opts;
  opts.maxPlayers = 2;
  opts.playerTtlMs = 500;
  auto m = Room(2, opts);
  m[1]->SimulateConnectionLoss();
  // The list already shows one player, yet the inactive one still counts against the limit: 1 + 1
  // = 2, so the next join finds the room full.
  ASSERT_TRUE(RunUntil([&] { return m[0]->PlayerList().size() == 1; }));
  Member& late = Connected("late");
  late->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return late.rec.lines.back() != "connected"; }));
  EXPECT_EQ(late.rec.lines.back(), "join failed " + std::to_string(static_cast<int>(ErrorCode::RoomFull)));
  // 0.6 s outlasts the 500 ms time-to-live and frees the place.
  driver_.RunFor(0.6);
  late->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return late->InRoom(); }));
  // Neither the expired member's number 2 is given again nor did the refused join use one up.
  EXPECT_EQ(late->LocalPlayer()->actorNumber, 3);
}

TEST_F(RoomFixture, ACallbackTargetThatIsDestroyedIsDropped) {
  struct Listener : en::Component, rt::RealtimeCallbacks {
    int* count;
    void OnConnectedToMaster() override { ++*count; }
  };
  Member& a = AddClient("a");
  int count = 0;
  en::GameObject* go = en::GameObject::Create("listener");
  auto* l = go->AddComponent<Listener>();
  l->count = &count;
  a->AddCallbackTarget(l);
  // The listener goes without being removed from the client first, so the client itself has to
  // notice.
  en::Object::DestroyImmediate(go);
  a->ConnectUsingSettings();
  // The recorder on the same client hears the connect, so a count of zero means the listener was
  // dropped and not that nothing was sent.
  ASSERT_TRUE(RunUntil([&] { return a.rec.Has("connected"); }));
  EXPECT_EQ(count, 0);
}

TEST_F(RoomFixture, AGoneHubDisconnectsItsClients) {
  // A hub of its own, so that it can be destroyed while the fixture's stays up.
  auto hub = std::make_unique<rt::RoomHub>(HubOptionsFor(driver_));
  rt::ClientOptions o;
  o.clock = &driver_.Clock();
  auto c = rt::CreateClient(hub.get(), o);
  Recorder rec;
  c->AddCallbackTarget(&rec);
  c->ConnectUsingSettings();
  ASSERT_TRUE(RunUntil([&] { return rec.Has("connected"); }));
  hub.reset();
  // One frame is enough for the client to find its hub gone and report it.
  Frames(1);
  EXPECT_TRUE(rec.Has("disconnected DisconnectByServerLogic"));
  EXPECT_FALSE(c->IsConnected());
}

TEST_F(RoomFixture, AKeptTargetHearsTheClientUntilItsConnectionGoesEvenAfterTheClient) {
  Member& a = AddClient("a");
  Recorder kept;
  en::Subscriptions subscriptions;
  // The subscription holds the registration, so clearing it is what stops the callbacks.
  subscriptions += a->Listen(&kept);
  a->ConnectUsingSettings();
  ASSERT_TRUE(RunUntil([&] { return a.rec.Has("connected"); }));
  EXPECT_TRUE(kept.Has("connected"));
  subscriptions.Clear();
  a->CreateRoom("race", {});
  // The client's own recorder hears the join, which shows the event was sent while the cleared
  // target stayed silent.
  ASSERT_TRUE(RunUntil([&] { return a.rec.Has("joined"); }));
  EXPECT_FALSE(kept.Has("joined"));

  subscriptions += a->Listen(&kept);
  // The opposite order to the one above: the client is destroyed while the subscription is still
  // held. The reference a must not be used from here on.
  members_.clear();
  subscriptions.Clear();  // the client's events are gone: nothing to reach
}

}  // namespace
}  // namespace realtime_test
