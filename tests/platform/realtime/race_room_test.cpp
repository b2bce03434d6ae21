/*
 * Runs one whole race through a shared hub for one, two and four clients. Each stage ends in a
 * wait that steps frames until the clients concerned agree, because requests and their echoes
 * reach each client after its own latency. The checks then go by view id: the same id is looked up
 * on several clients to see who owns an object and who only reads its stream.
 */
#include <gtest/gtest.h>

#include "net_objects.h"
#include "room_fixture.h"

namespace realtime_test {
namespace {

// A race's life on the realtime side, with every racer in one process: the
// joiners ask before the room exists and retry, all get ready, the master
// closes the room and everyone follows it into the race scene, cars and
// traffic stream with latency, and the master leaves mid-race.
class RaceRoom : public RoomFixture, public ::testing::WithParamInterface<int> {};

TEST_P(RaceRoom, RunsFromTheLoaderToAHandOver) {
  const int racers = GetParam();
  NetObjects objects;
  std::vector<Member*> m;
  for (int i = 0; i < racers; ++i) {
    // Latency grows by 0.02 s per racer, so four racers get 0, 0.02, 0.04 and 0.06 s and hear the
    // same change on different frames.
    Member& x = Connected("racer" + std::to_string(i + 1), 0.02 * i);
    x->SetAutomaticallySyncScene(true);
    x->SetSceneLoader([](const std::string&) {
      auto op = std::make_shared<en::AsyncOperation>();
      op->Complete();
      return op;
    });
    x->SetLocalPlayerProperties({{"ready", false}, {"raceReady", false}});
    m.push_back(&x);
  }
  // Joiners first: their joins fail until the owner's room exists.
  for (int i = 1; i < racers; ++i) m[i]->client->JoinRoom("dev_12345");
  // Only the last joiner is awaited, the one with the highest latency. A single racer has no
  // joiner and skips this.
  if (racers > 1) {
    ASSERT_TRUE(RunUntil([&] { return m[racers - 1]->rec.Has("join failed 32758"); }));
  }
  rt::RoomOptions opts;
  opts.maxPlayers = 4;
  opts.playerTtlMs = 100;
  opts.isVisible = false;
  opts.cleanupCacheOnLeave = false;
  opts.customRoomProperties = {{"startPlace0", 0}, {"startPlace1", 0}, {"startPlace2", 0}, {"startPlace3", 0},
                               {"StartTime", 999}, {"MasterId", 0}, {"raceReady", false}, {"ready", false}};
  opts.customRoomPropertiesForLobby = {"startPlace0", "startPlace1", "startPlace2", "startPlace3",
                                       "StartTime", "MasterId", "raceReady", "ready"};
  m[0]->client->CreateRoom("dev_12345", opts);
  for (int i = 1; i < racers; ++i) {
    Member& x = *m[i];
    // The condition also acts: it runs before each frame and asks again whenever the client is
    // ready but outside the room. Waiting for each racer in turn gives racer i + 1 the actor
    // number i + 1.
    ASSERT_TRUE(RunUntil([&] {
      if (x->InRoom()) return true;
      if (x->IsConnectedAndReady()) x->JoinRoom("dev_12345");  // the loader's retry
      return false;
    }));
  }
  for (Member* x : m) x->client->SetLocalPlayerProperties({{"ready", true}});
  Member& master = *m[0];
  // The size is compared last because a short list of ready players would pass the loop too.
  ASSERT_TRUE(RunUntil([&] {
    for (const rt::Player* p : master->PlayerList())
      if (rt::ValueAs<bool>(p->customProperties.at("ready")) != true) return false;
    return static_cast<int>(master->PlayerList().size()) == racers;
  }));
  master->SetRoomProperties({{"startPlace0", 1}, {"startPlace1", 0}, {"MasterId", 42}});
  master->SetRoomOpen(false);
  master->LoadLevel("RaceScene");
  for (Member* x : m) x->client->SetSerializationRate(10);
  // Not loading could also mean not begun, so the room change must have arrived as well.
  ASSERT_TRUE(RunUntil([&] {
    for (Member* x : m)
      if (x->client->IsLoadingLevel() || x->rec.roomChanges.empty()) return false;
    return true;
  }));

  // Each racer its car, the master the traffic.
  std::vector<en::GameObject*> cars;
  // The data sent along is the nickname and a zero-based index: actor number 1 becomes 0.
  for (Member* x : m)
    cars.push_back(x->client->Instantiate(kCarPath, {}, en::Quaternion::identity(),
                                          {x->client->NickName(), x->client->LocalPlayer()->actorNumber - 1}));
  std::vector<en::GameObject*> traffic;
  for (int i = 0; i < 8; ++i)
    traffic.push_back(master->InstantiateRoomObject(kCarPath, {0, 0, 10.0f * i}, en::Quaternion::identity(),
                                                    {std::int32_t{i % 2}, 0.8f}));
  for (en::GameObject* c : cars) c->GetComponent<TestCar>()->velocity = {0, 0, 20};
  // The owner's own object counts as a copy, hence one per racer.
  ASSERT_TRUE(RunUntil([&] {
    for (en::GameObject* c : cars)
      if (objects.CopiesOf(c) != racers) return false;
    for (en::GameObject* t : traffic)
      if (objects.CopiesOf(t) != racers) return false;
    return true;
  }));
  driver_.RunFor(1.0);
  for (Member* x : m)
    for (en::GameObject* c : cars) {
      // A view id is the same on each client. The owner's copy is skipped below, as it writes the
      // stream and does not read it.
      int id = c->GetComponent<rt::NetworkView>()->ViewId();
      TestCar* copy = objects.CopyOn(x->client.get(), id);
      if (copy->GetComponent<rt::NetworkView>()->IsMine()) continue;
      // A rate of 10 gives about ten reads in the simulated second; 8 leaves room for latency.
      EXPECT_GE(copy->reads, 8) << x->client->NickName() << " reading " << id;
      EXPECT_GT(copy->received.z, 10.0f);
    }

  if (racers == 1) return;
  // The master leaves for good; the traffic moves to the next master with it.
  int trafficId = traffic[0]->GetComponent<rt::NetworkView>()->ViewId();
  master->LeaveRoom();
  Member& next = *m[1];
  ASSERT_TRUE(RunUntil([&] { return next->IsMasterClient(); }));
  EXPECT_TRUE(next->GetView(trafficId)->IsMine());
  // Racers from the third on hear of the switch at different times, and must not take the traffic
  // for their own.
  for (int i = 2; i < racers; ++i) {
    ASSERT_TRUE(RunUntil([&] { return m[i]->client->MasterClient() && m[i]->client->MasterClient()->actorNumber == 2; }));
    EXPECT_FALSE(m[i]->client->GetView(trafficId)->IsMine());
  }
  // With two racers only the new master remains, so no one is left to read its stream.
  TestCar* remoteTraffic = racers > 2 ? objects.CopyOn(m[2]->client.get(), trafficId) : nullptr;
  int before = remoteTraffic ? remoteTraffic->reads : 0;
  driver_.RunFor(0.5);
  if (remoteTraffic) {
    EXPECT_GT(remoteTraffic->reads, before) << "the new master writes the traffic";
  }
}

INSTANTIATE_TEST_SUITE_P(Racers, RaceRoom, ::testing::Values(1, 2, 4));

}  // namespace
}  // namespace realtime_test
