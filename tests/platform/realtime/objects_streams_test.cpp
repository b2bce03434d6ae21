/*
 * Follows networked objects through a room: creation, replay to late joiners, destruction, change
 * of master, and position streams. All clients live in one process, so NetObjects can count an
 * object's copies by searching the scene for cars with the same view id, and CopyOn picks the one
 * belonging to a given client. Tests act on one member, run frames until the effect shows on the
 * others, and then check. View ids are saved early because object pointers die with their objects,
 * while an id can still be looked up.
 */
#include <gtest/gtest.h>

#include "net_objects.h"
#include "room_fixture.h"

namespace realtime_test {
namespace {

int IdOf(en::GameObject* go) { return go->GetComponent<rt::NetworkView>()->ViewId(); }

TEST_F(RoomFixture, ObjectsAreCopiedToEveryMemberAndToLaterJoiners) {
  NetObjects objects;
  auto m = Room(2);
  // TestCar takes its name from the first string in this data, which is how the name shows below
  // whether the creation callback has run.
  en::GameObject* car =
      m[1]->Instantiate(kCarPath, {1, 2, 3}, en::Quaternion::identity(), {std::string("p2"), 1, std::string("p2")});
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->Name(), "p2") << "the creation callback ran before Instantiate returned";
  auto* view = car->GetComponent<rt::NetworkView>();
  EXPECT_TRUE(view->IsMine());
  EXPECT_EQ(view->OwnerActorNr(), 2);
  // The creator's actor number can be read from the id: dividing by the ids per actor gives 2.
  EXPECT_EQ(view->ViewId() / rt::RoomHub::kViewIdsPerActor, 2);
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 2; }));

  TestCar* copy = objects.CopyOn(m[0].client.get(), view->ViewId());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetGameObject()->Name(), "p2");
  EXPECT_FALSE(copy->GetComponent<rt::NetworkView>()->IsMine());
  EXPECT_EQ(copy->GetTransform()->Position(), (en::Vector3{1, 2, 3}));
  // NthOf counts among values of the asked type, so index 0 for int finds the 1 that stands second
  // in the data.
  EXPECT_EQ(rt::NthOf<int>(copy->GetComponent<rt::NetworkView>()->InstantiationData(), 0), 1);

  Member& late = Connected("late");
  late->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 3; }));
  // The replayed creation still names actor 2, the original creator, as its sender.
  EXPECT_EQ(objects.log.creations[late.client.get()], (std::vector<std::string>{"p2 by 2"}));
}

TEST_F(RoomFixture, OnlyTheOwnerOrTheMasterDestroysAnObject) {
  NetObjects objects;
  auto m = Room(3);
  en::GameObject* car = m[1]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {});
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 3; }));
  // Saved while the car exists; after the destruction the copies can be searched for by number
  // alone.
  int id = IdOf(car);

  en::LogCapture log;
  // Actor 3 neither owns the car nor is master, so its own client refuses and returns false.
  EXPECT_FALSE(m[2]->Destroy(objects.CopyOn(m[2].client.get(), id)->GetGameObject()));
  EXPECT_TRUE(log.Contains(en::LogLevel::Warning, "neither its owner nor the master"));
  ASSERT_TRUE(m[0]->Destroy(objects.CopyOn(m[0].client.get(), id)->GetGameObject()));
  // Waits for the other two clients, the owner included, to lose their copies.
  ASSERT_TRUE(RunUntil([&] { return objects.CopyOn(m[2].client.get(), id) == nullptr &&
                                    objects.CopyOn(m[1].client.get(), id) == nullptr; }));

  en::GameObject* second = m[1]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {});
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(second) == 3; }));
  ASSERT_TRUE(m[1]->Destroy(second));
  ASSERT_TRUE(RunUntil([&] { return en::Object::FindObjectsOfType<TestCar>().empty(); }));
  Member& late = Connected("late");
  late->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return late->InRoom(); }));
  // Being in the room does not prove that a replay has finished, so a wrongly replayed object gets
  // two frames to appear.
  Frames(2);
  EXPECT_TRUE(objects.log.creations[late.client.get()].empty()) << "destroyed objects are not replayed";
}

TEST_F(RoomFixture, RoomObjectsFollowTheMasterThroughAHandOver) {
  NetObjects objects;
  rt::RoomOptions opts;
  // With clean-up off, a leaver's objects stay in the room, which the last part of this test
  // depends on.
  opts.cleanupCacheOnLeave = false;
  auto m = Room(3, opts);
  en::LogCapture log;
  EXPECT_EQ(m[1]->InstantiateRoomObject(kCarPath, {}, en::Quaternion::identity(), {}), nullptr);
  EXPECT_TRUE(log.Contains(en::LogLevel::Error, "only the master creates room objects"));

  en::GameObject* traffic = m[0]->InstantiateRoomObject(kCarPath, {}, en::Quaternion::identity(), {1, 0.8f});
  en::GameObject* own = m[0]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {});
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(traffic) == 3 && objects.CopiesOf(own) == 3; }));
  int trafficId = IdOf(traffic), ownId = IdOf(own);
  // The view must exist on that client; a missing one would be a null dereference, hence the waits
  // for all copies first.
  auto mine = [&](Member& x, int id) { return x->GetView(id)->IsMine(); };
  EXPECT_TRUE(traffic->GetComponent<rt::NetworkView>()->IsRoomObject());
  EXPECT_TRUE(mine(m[0], trafficId));
  EXPECT_FALSE(mine(m[1], trafficId));

  ASSERT_TRUE(m[0]->SetMasterClient(2));
  // Each client learns of the switch by itself, so both the new master's state and the old
  // master's callback are awaited.
  ASSERT_TRUE(RunUntil([&] { return m[1]->IsMasterClient() && m[0].rec.Has("master 2"); }));
  EXPECT_TRUE(mine(m[1], trafficId));
  EXPECT_FALSE(mine(m[0], trafficId));
  EXPECT_TRUE(mine(m[0], ownId)) << "an owned object stays with its owner";

  // The first member leaves: its own car passes to the master, and stays.
  m[0]->LeaveRoom();
  ASSERT_TRUE(RunUntil([&] { return m[2]->PlayerList().size() == 2; }));
  EXPECT_TRUE(mine(m[1], ownId));
  EXPECT_FALSE(mine(m[2], ownId));
  // On leaving, the car loses its owner and counts as a room object, so control of it follows the
  // master.
  EXPECT_TRUE(m[2]->GetView(ownId)->IsRoomObject());
  // Actor 2 did not create this car and may destroy it as master.
  ASSERT_TRUE(m[1]->Destroy(m[1]->GetView(ownId)->GetGameObject()));
  ASSERT_TRUE(RunUntil([&] { return m[2]->GetView(ownId) == nullptr; }));
}

TEST_F(RoomFixture, ALeaversObjectsGoWithItWhenTheRoomCleansUp) {
  NetObjects objects;
  auto m = Room(2);  // clean-up on
  en::GameObject* car = m[1]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {});
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 2; }));
  int id = IdOf(car);
  m[1]->LeaveRoom();
  ASSERT_TRUE(RunUntil([&] { return m[0]->GetView(id) == nullptr; }));
  Frames(1);
  // The search spans all clients, so it also covers the copy on the member that left.
  EXPECT_TRUE(en::Object::FindObjectsOfType<TestCar>().empty()) << "the leaver's own copies go too";
}

TEST_F(RoomFixture, StreamsLagByTheLatencyAndCatchUp) {
  NetObjects objects;
  auto m = Room(2);
  m[0]->SetSimulatedLatency(0.05);
  m[1]->SetSimulatedLatency(0.10);
  // The rate is set on both members, though just the owner, m[0], writes this car's stream.
  for (Member* x : m) x->client->SetSerializationRate(10);
  en::GameObject* car = m[0]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {});
  car->GetComponent<TestCar>()->velocity = {10, 0, 0};
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 2; }));
  TestCar* copy = objects.CopyOn(m[1].client.get(), IdOf(car));
  ASSERT_TRUE(RunUntil([&] { return copy->reads >= 3; }));

  // One way is 0.15 s plus up to a send tick; the copy trails the original.
  EXPECT_GE(copy->lag, 0.15 - 1e-9);
  // Upper bound: 0.15 s of travel, 1/30 s for the send tick and 1/60 s for the frame that reads
  // it, 0.2 s in all.
  EXPECT_LT(copy->lag, 0.15 + 1.0 / 30 + 1.0 / 60 + 1e-9);
  float gap = car->GetTransform()->Position().x - copy->received.x;
  // At 10 units a second, 0.15 s of travel is 1.5 units, less a little tolerance. At most, a
  // record 0.2 s old on arrival has waited another 0.1 s for its successor: 0.3 s, or 3 units,
  // under the 3.1 allowed below.
  EXPECT_GT(gap, 1.4f);
  EXPECT_LT(gap, 3.1f);

  car->GetComponent<TestCar>()->velocity = {};
  // Longer than the 0.3 s worst case above, so the last record read was sent after the car
  // stopped.
  driver_.RunFor(0.5);
  EXPECT_FLOAT_EQ(copy->received.x, car->GetTransform()->Position().x) << "caught up once it stops";

  // About ten records a second.
  int before = copy->reads;
  driver_.RunFor(2.0);
  // Two seconds at 10 records a second give 20, with one either way for where the window falls.
  // The car is at rest, so records are sent without any movement.
  EXPECT_NEAR(copy->reads - before, 20, 1);
  // Twice the member's own 0.10 s, in milliseconds; the other member's latency is not counted. A
  // value given to SetPing replaces it.
  EXPECT_EQ(m[1]->GetPing(), 200);
  m[1]->SetPing(80);
  EXPECT_EQ(m[1]->GetPing(), 80);
}

TEST_F(RoomFixture, AStreamOfTheWrongKindIsRefusedNotACrash) {
  NetObjects objects;
  auto m = Room(2);
  en::GameObject* car = m[0]->Instantiate(kCarPath, {}, en::Quaternion::identity(), {});
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 2; }));
  TestCar* copy = objects.CopyOn(m[1].client.get(), IdOf(car));
  ASSERT_TRUE(RunUntil([&] { return copy->reads >= 1; }));
  // The writer now sends an integer where the reader asks for a vector first, so value 0 is the
  // one refused.
  car->GetComponent<TestCar>()->writeWrongKind = true;
  int before = copy->reads;
  en::LogCapture log;
  driver_.RunFor(0.5);
  // TestCar raises reads after its last value, so a read that fails part way is not counted.
  EXPECT_EQ(copy->reads, before);
  EXPECT_TRUE(log.Contains(en::LogLevel::Error, "value 0 is a int, not a vector"));
  car->GetComponent<TestCar>()->writeWrongKind = false;
  driver_.RunFor(0.3);
  EXPECT_GT(copy->reads, before) << "later good records are read again";
}

TEST_F(RoomFixture, AnUnknownTemplateBuildsNothingAndSendsNothing) {
  NetObjects objects;
  auto m = Room(2);
  en::LogCapture log;
  EXPECT_EQ(m[0]->Instantiate("NorvanPrefabs/CarVariants/Car Missing", {}, en::Quaternion::identity(), {}),
            nullptr);
  EXPECT_TRUE(log.Contains(en::LogLevel::Error, "Car Missing"));
  Frames(3);
  // Covers both clients: nothing was built locally, and after three frames no copy has appeared on
  // the other member.
  EXPECT_TRUE(en::Object::FindObjectsOfType<rt::NetworkView>().empty());
}

TEST_F(RoomFixture, TheFactoryHookBuildsEveryCopy) {
  NetObjects objects;
  auto m = Room(2);
  std::vector<std::string> built;
  // x is captured by value because the factory outlives the loop variable; the rest, captured by
  // reference, lives as long as the test.
  for (Member* x : m)
    x->client->SetObjectFactory([&, x](const std::string& path, const en::Vector3& p, const en::Quaternion& r) {
      built.push_back(x->client->NickName() + " " + path);
      // The path asked for is not registered, so a car can appear just because the hook loads
      // kCarPath in its place.
      en::GameObject* go = en::Object::Instantiate(en::Resources::LoadPrefab(kCarPath), p, r);
      go->SetTag("Injected");
      return go;
    });
  en::GameObject* car = m[0]->Instantiate("any/path", {}, en::Quaternion::identity(), {});
  ASSERT_TRUE(RunUntil([&] { return objects.CopiesOf(car) == 2; }));
  // The creator comes first because its own copy is built inside Instantiate, before the other
  // member hears of it.
  EXPECT_EQ(built, (std::vector<std::string>{"p1 any/path", "p2 any/path"}));
  EXPECT_EQ(objects.CopyOn(m[1].client.get(), IdOf(car))->GetGameObject()->Tag(), "Injected");
}

}  // namespace
}  // namespace realtime_test
