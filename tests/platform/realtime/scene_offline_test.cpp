/*
 * Drives clients through scene loads and offline sessions and checks what each one observes. The
 * tests install their own scene loaders, most of them finishing at once and counting calls, then
 * pump the fixture with RunUntil or Frames until an effect shows. Offline cases use a lone client:
 * its recorder tells which callbacks came, and the hub's room count shows that no shared room was
 * made. In the two-client cases m[0] is the master and m[1] the follower.
 */
#include <gtest/gtest.h>

#include "net_objects.h"
#include "platform/engine/scene_manager.h"
#include "room_fixture.h"

namespace realtime_test {
namespace {

// Counts how many of the scene's objects have started.
struct StartProbe : en::Component {
  // Shared by all probes and kept between tests, so a test that reads it has to set it to 0 first.
  static inline int started = 0;
  void Start() override { ++started; }
};

// Stands for the game's race-flow component: hears events and checks the
// scene was up when they came.
struct SceneListener : rt::RealtimeCallbacks {
  // One entry per event, holding the probe count at that moment: a 0 would mean the event got
  // through before the new scene's Start.
  std::vector<int> startedWhenHeard;
  void OnEvent(const rt::EventData&) override { startedWhenHeard.push_back(StartProbe::started); }
};

TEST_F(RoomFixture, ASynchronisedLoadHoldsTrafficUntilTheNewSceneHasStarted) {
  StartProbe::started = 0;
  en::SceneManager::RegisterScene("RaceScene", 3, [](const en::Scene&) {
    en::GameObject::Create("probe")->AddComponent<StartProbe>();
  });
  auto m = Room(2);
  std::vector<std::string> masterLoads;
  // In one engine the joiner loads additively, so the master's objects survive.
  m[0]->SetSceneLoader([&](const std::string& s) {
    masterLoads.push_back(s);
    auto op = std::make_shared<en::AsyncOperation>();
    // Completed before it is returned, so the master is not left waiting on its own load while it
    // raises the events below.
    op->Complete();
    return op;
  });
  // Only this loader really loads the registered scene, so one probe is made in the whole test.
  m[1]->SetSceneLoader(
      [](const std::string& s) { return en::SceneManager::LoadScene(s, en::LoadSceneMode::Additive); });
  for (Member* x : m) x->client->SetAutomaticallySyncScene(true);
  SceneListener listener;
  m[1]->AddCallbackTarget(&listener);

  EXPECT_FALSE(m[1]->IsLoadingLevel());
  m[0]->LoadLevel("RaceScene");
  // Raised right behind the load, so the events reach the joiner while its scene is still pending.
  // They must be held back, and none of the three lost.
  for (int i = 0; i < 3; ++i) m[0]->RaiseEvent(i, {}, {rt::ReceiverGroup::Others, rt::EventCaching::AddToRoomCache});
  ASSERT_TRUE(RunUntil([&] { return m[1]->IsLoadingLevel(); }));
  EXPECT_EQ(masterLoads, std::vector<std::string>{"RaceScene"});
  ASSERT_TRUE(RunUntil([&] { return listener.startedWhenHeard.size() == 3; }));
  EXPECT_EQ(listener.startedWhenHeard, (std::vector<int>{1, 1, 1}));
  EXPECT_FALSE(m[1]->IsLoadingLevel());

  // Without synchronisation a member stays where it is.
  m[1]->SetAutomaticallySyncScene(false);
  m[0]->LoadLevel("RaceScene");
  // Nothing happening can't be waited for, so a few frames are run to give a wrongly followed load
  // time to show.
  Frames(5);
  EXPECT_FALSE(m[1]->IsLoadingLevel());
  // A second additive load would have made a second probe and brought this to 2.
  EXPECT_EQ(StartProbe::started, 1);
}

TEST_F(RoomFixture, OnlyTheMastersLoadIsFollowed) {
  auto m = Room(2);
  // Both loaders count here, so a load followed by the other client would give 2.
  int loads = 0;
  for (Member* x : m) {
    x->client->SetAutomaticallySyncScene(true);
    x->client->SetSceneLoader([&](const std::string&) {
      ++loads;
      auto op = std::make_shared<en::AsyncOperation>();
      op->Complete();
      return op;
    });
  }
  m[1]->LoadLevel("RaceScene");
  Frames(5);
  EXPECT_EQ(loads, 1) << "a member's own load is local";
}

TEST_F(RoomFixture, OfflineModeMakesTheLocalMemberMasterOfALocalRoom) {
  NetObjects objects;
  Member& a = AddClient("solo");
  ASSERT_TRUE(a->SetOfflineMode(true));
  ASSERT_TRUE(RunUntil([&] { return a.rec.Has("connected"); }));
  EXPECT_TRUE(a->OfflineMode());
  EXPECT_FALSE(a->ConnectUsingSettings());
  rt::RoomOptions opts;
  opts.maxPlayers = 3;
  ASSERT_TRUE(a->CreateRoom("0.5", opts));
  ASSERT_TRUE(RunUntil([&] { return a->InRoom(); }));
  EXPECT_TRUE(a->IsMasterClient());
  EXPECT_EQ(hub_.RoomCount(), 0) << "nothing reached the shared hub";

  // Alone in the room, the client belongs to All and is the master, but there is nobody in Others:
  // codes 1 and 3 come back and 2 does not.
  a->RaiseEvent(1, {}, {rt::ReceiverGroup::All});
  a->RaiseEvent(2, {}, {rt::ReceiverGroup::Others});
  a->RaiseEvent(3, {}, {rt::ReceiverGroup::MasterClient});
  a->SetRoomProperties({{"StartTime", 4.0}});
  en::GameObject* bot = a->InstantiateRoomObject(kCarPath, {}, en::Quaternion::identity(), {std::string("Bot1"), 3});
  ASSERT_NE(bot, nullptr);
  // There is no server to go through here, yet the call must still run once on the local copy,
  // with member 1 as its sender.
  bot->GetComponent<rt::NetworkView>()->RPC("Boost", rt::RpcTarget::AllViaServer);
  Frames(2);
  EXPECT_EQ(a.rec.EventCodes(), (std::vector<int>{1, 3}));
  EXPECT_EQ(a.rec.roomChanges.size(), 1u);
  EXPECT_EQ(objects.Calls(a.client.get()), (std::vector<std::string>{"Boost from 1"}));
  EXPECT_EQ(objects.CopiesOf(bot), 1);

  int loads = 0;
  a->SetSceneLoader([&](const std::string&) {
    ++loads;
    auto op = std::make_shared<en::AsyncOperation>();
    op->Complete();
    return op;
  });
  a->SetAutomaticallySyncScene(false);
  a->LoadLevel("RaceScene");
  EXPECT_EQ(loads, 1);

  ASSERT_TRUE(a->SetOfflineMode(false));
  // Checked with no frame in between: switching offline mode off has to drop the local room at
  // once.
  EXPECT_FALSE(a->InRoom());
  EXPECT_EQ(a->State(), rt::ClientState::Disconnected);
}

// The tutorial's exit disconnects; the next tutorial switches offline mode on again.
TEST_F(RoomFixture, ADisconnectEndsOfflineModeSoItCanStartAgain) {
  Member& a = AddClient("solo");
  // Two rounds on one client: anything the first disconnect left behind would make the second
  // SetOfflineMode fail.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The recorder keeps its lines, so without this the second round's waits would be met by the
    // first round's "connected".
    a.rec.lines.clear();
    ASSERT_TRUE(a->SetOfflineMode(true));
    ASSERT_TRUE(RunUntil([&] { return a.rec.Has("connected"); }));
    // There is no room to join, so one has to be made, which is why "created" is expected.
    a->JoinRandomRoom();
    ASSERT_TRUE(RunUntil([&] { return a->InRoom(); }));
    EXPECT_TRUE(a.rec.Has("created"));
    a->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return a.rec.Has("disconnected DisconnectByClientLogic"); }));
    EXPECT_FALSE(a->IsConnected());
    EXPECT_FALSE(a->OfflineMode());
  }
}

TEST_F(RoomFixture, ALateJoinerFollowsTheMastersSynchronisedScene) {
  auto m = Room(1);
  std::vector<std::string> loads;
  auto loader = [&](const std::string& s) {
    loads.push_back(s);
    auto op = std::make_shared<en::AsyncOperation>();
    op->Complete();
    return op;
  };
  m[0]->SetAutomaticallySyncScene(true);
  m[0]->SetSceneLoader(loader);
  // The load is over before the joiner exists, so the joiner can only learn of the scene by
  // entering the room.
  m[0]->LoadLevel("WaitingRoomScene");
  Frames(2);
  Member& late = Connected("late");
  late->SetAutomaticallySyncScene(true);
  late->SetSceneLoader(loader);
  late->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return late->InRoom() && !late->IsLoadingLevel(); }));
  // One entry from the master's own load and one from the late joiner, through the shared loader.
  EXPECT_EQ(loads, (std::vector<std::string>{"WaitingRoomScene", "WaitingRoomScene"}));
}

TEST_F(RoomFixture, OfflineModeIsRefusedWhileConnected) {
  Member& a = Connected("a");
  en::LogCapture log;
  EXPECT_FALSE(a->SetOfflineMode(true));
  EXPECT_TRUE(log.Contains(en::LogLevel::Error, "Offline mode"));
  EXPECT_FALSE(a->OfflineMode());
}

}  // namespace
}  // namespace realtime_test
