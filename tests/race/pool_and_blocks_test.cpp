/*
 * Tests the object pool together with the coins, obstacles and track blocks it hands out, and then
 * the collision-driven parts: cars entering blocks and props being knocked away. Pooled objects
 * are looked up by list type and full object name, including the "(Clone)" suffix, and go back
 * under the name they carry. Coins hear pickups over the static event bus, so some tests clear it
 * at the end. Delays and physics advance only when a test runs the driver.
 */
#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "race/coin_controller.h"
#include "race/coins_generator.h"
#include "race/movable_object.h"
#include "race/next_block_handler.h"
#include "race/obstacle_generator.h"
#include "race/race_context.h"
#include "race_fixture.h"

namespace {

using namespace race_test;
using platform::engine::GameObject;
using platform::engine::LogCapture;
using platform::engine::LogLevel;
using platform::engine::Object;
using platform::engine::Quaternion;
using platform::engine::Resources;
using platform::engine::Transform;
using platform::engine::Vector3;
using Type = race::PoolManager::ListType;

// The driver is a member, so it exists before the constructor body creates any object. Content is
// registered before the pool component is added, because the pool's lists are expected to be full
// straight after construction. The raw pool pointer does not own the component.
struct PoolFixture : ::testing::Test {
  PoolFixture() {
    race::content::RegisterRaceContent();
    pool = GameObject::Create("PoolManager")->AddComponent<race::PoolManager>();
  }
  test_support::EngineDriver driver;
  race::PoolManager* pool = nullptr;
};

TEST_F(PoolFixture, ThePoolHoldsTwoInactiveCopiesOfEveryTemplate) {
  ASSERT_EQ(race::PoolManager::Instance(), pool);
  std::vector<std::string> names;
  for (auto& b : pool->AllBlocks) {
    names.push_back(b->Name());
    EXPECT_FALSE(b->ActiveSelf()) << b->Name();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"BlockCommonCornerA(Clone)", "BlockCommonCornerA(Clone)",
                                             "BlockPreFinishEW(Clone)", "BlockPreFinishEW(Clone)",
                                             "BlockPreFinishNS(Clone)", "BlockPreFinishNS(Clone)"}));
  ASSERT_EQ(pool->Coins.size(), 2u);
  EXPECT_EQ(pool->Coins[0]->Name(), "Coin(Clone)");
  ASSERT_EQ(pool->StaticObstacles.size(), 2u);
  // A static obstacle has "Static" added after the clone suffix, and that longer name is the one
  // it is listed under.
  EXPECT_EQ(pool->StaticObstacles[0]->Name(), "Crate(Clone)Static");
  EXPECT_TRUE(pool->MovingObstacles.empty());
}

TEST_F(PoolFixture, GetTakesPooledCopiesThenLoadsTheTemplate) {
  // Get removes what it returns: six blocks minus these two leaves four. Both copies of this
  // template are then gone, so the third call has to load a new one, and the list stays at four.
  GameObject* a = pool->Get(Type::AllBlocksType, "BlockCommonCornerA(Clone)");
  GameObject* b = pool->Get(Type::AllBlocksType, "BlockCommonCornerA(Clone)");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool->AllBlocks.size(), 4u);
  GameObject* c = pool->Get(Type::AllBlocksType, "BlockCommonCornerA(Clone)");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name(), "BlockCommonCornerA(Clone)");
  EXPECT_FALSE(c->ActiveSelf()) << "a new copy keeps the template's active state";
  EXPECT_EQ(pool->AllBlocks.size(), 4u) << "a new copy is not added to the list";
}

TEST_F(PoolFixture, GetRefusesNamesOfNoTemplate) {
  LogCapture log;
  // The names fail in different ways: an unknown template, a path, a missing suffix, an empty
  // name, and a real coin name asked of the block list. A name must therefore match the requested
  // list type as well as exist.
  for (const char* name : {"Secret(Clone)", "../Blocks/BlockCommonCornerA(Clone)", "BlockCommonCornerA", "", "Coin(Clone)"})
    EXPECT_EQ(pool->Get(Type::AllBlocksType, name), nullptr) << name;
  // The coin name is a real one, so here it is the list type that gets refused.
  EXPECT_EQ(pool->Get(static_cast<Type>(9), "Coin(Clone)"), nullptr);
  // Six calls return null but five errors are logged, so a caller cannot count on an error entry
  // for every null result.
  EXPECT_EQ(log.Count(LogLevel::Error), 5u);
}

TEST_F(PoolFixture, PooledObjectsReturnThemselves) {
  GameObject* coin = pool->Get(Type::CoinsType, "Coin(Clone)");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(pool->Coins.size(), 1u);
  coin->SetActive(true);
  // Returning hides the coin and appends it to the end of its list, taking the size from one back
  // to two.
  coin->GetComponent<race::CoinController>()->ReturnToPool();
  EXPECT_FALSE(coin->ActiveSelf());
  ASSERT_EQ(pool->Coins.size(), 2u);
  EXPECT_EQ(pool->Coins.back().Get(), coin);

  // A moving obstacle comes back under the name it was returned with.
  GameObject* mover = GameObject::Create("Truck(Clone)Moving");
  // This object was created outside the pool, yet returning it is enough to make it available. Get
  // then hands back the same pointer and empties the list again.
  mover->AddComponent<race::MovingObstacleController>()->ReturnToPool();
  EXPECT_EQ(pool->Get(Type::MovingObstaclesType, "Truck(Clone)Moving"), mover);
  EXPECT_TRUE(pool->MovingObstacles.empty());
}

TEST_F(PoolFixture, AMovingObstacleCountsItsDelayDownWhileInactive) {
  GameObject* spawn = GameObject::Create("Spawn");
  spawn->GetTransform()->SetPosition({10, 0, 0});
  // Yaw 90 turns forward from +z to +x, so the later checks can follow the movement on x alone.
  spawn->GetTransform()->SetRotation(Quaternion::Euler(0, 90, 0));
  GameObject* go = GameObject::Create("Truck(Clone)Moving");
  auto* mover = go->AddComponent<race::MovingObstacleController>();
  // Hiding the object must not stop its countdown: after one second, the four-second delay reads
  // about three. The tolerance allows for whole frames.
  go->SetActive(false);
  driver.RunFor(1.0);
  EXPECT_NEAR(mover->Delay(), 3.0f, 0.02f);
  // Init also activates the object and places it at the spawn point, besides restarting the delay.
  mover->Init(spawn->GetTransform(), 0, 0, "id", 0);
  EXPECT_EQ(mover->Delay(), 4.0f) << "Init starts the wait again";
  ASSERT_TRUE(go->ActiveInHierarchy());
  // The timeline after Init is four seconds standing at x 10, then one second at 20 m/s to reach x
  // 30. Ten more seconds outlast the life time and bring it back to x 10. Half a metre of
  // tolerance equals 25 ms of travel.
  driver.RunFor(4.0);
  ExpectNear(go->GetTransform()->Position(), 10, 0, "still waiting");
  driver.RunFor(1.0);
  EXPECT_NEAR(go->GetTransform()->Position().x, 10 + 20, 0.5f) << "moves forward (+x at yaw 90) at 20 m/s";
  driver.RunFor(10.0);
  EXPECT_NEAR(go->GetTransform()->Position().x, 10, 0.5f) << "back at its spawn point after its life time";
}

// From 1 or 2 an odd increment swaps the index and an even one keeps it: 2+1 wraps to 1, 1-1 wraps
// to 2, and 2+2 gives 2. Starting values outside that range still end on 1 or 2, as 5 with 1 gives
// 1.
TEST(ObstacleGenerator, GetIndexCyclesThroughOneAndTwo) {
  struct Case {
    int index, increment, expected;
  };
  for (const Case& c : {Case{1, 2, 1}, Case{2, 1, 1}, Case{1, -1, 2}, Case{1, 1, 2}, Case{2, -1, 1}, Case{2, 2, 2},
                        Case{1, 0, 1}, Case{5, 1, 1}, Case{0, -1, 2}})
    EXPECT_EQ(race::ObstacleGenerator::GetIndex(c.index, c.increment), c.expected) << c.index << " " << c.increment;
}

TEST_F(PoolFixture, ABlockExitsByItsEntryAndUsesThatDirectionsChildren) {
  for (int start : {1, 2, 0}) {
    auto* block = pool->Get(Type::AllBlocksType, "BlockCommonCornerA(Clone)")->GetComponent<race::BlockController>();
    // The entry has to be set before InitBlock, which picks the exit from it: entry 1 leads to
    // connector 2, while entries 2 and 0 lead to connector 1.
    block->SetStartingPoint(start);
    block->InitBlock(race::Turn::Right);
    ASSERT_TRUE(block->NextConnector) << start;
    EXPECT_EQ(block->NextConnector->Index(), start == 1 ? 2 : 1) << start;
    EXPECT_EQ(block->Turn, race::Turn::Right);
    EXPECT_NE(block->Handler(), nullptr) << "found among inactive children";
    // The record is set before activation because showing the block is what turns on its boost
    // pad. Zero offsets leave the pad where the template has it.
    block->BoostData = race::TrackObjectData{true, 0, 0, 0, 0};
    block->GetGameObject()->SetActive(true);
    // The child arrays are zero-based and hold one child per direction: entry 1 uses element 1,
    // and other entries use element 0.
    const int dir = start == 1 ? 1 : 0;
    EXPECT_TRUE(block->_accelerationPoints[static_cast<std::size_t>(dir)]->ActiveSelf()) << start;
    EXPECT_FALSE(block->_accelerationPoints[static_cast<std::size_t>(1 - dir)]->ActiveSelf()) << start;
    EXPECT_EQ(block->LookTarget.Get(), block->_lookTargetPoints[static_cast<std::size_t>(dir)]->GetTransform());
    block->GetGameObject()->SetActive(false);
    // ActiveSelf is checked because the hidden parent alone would already make the children
    // inactive in the hierarchy. Tear-down has to switch off the children themselves, or they
    // would reappear with the block's next use.
    EXPECT_FALSE(block->LookTarget->GetGameObject()->ActiveSelf()) << "tear-down";
    EXPECT_FALSE(block->_accelerationPoints[static_cast<std::size_t>(dir)]->ActiveSelf());
  }
}

TEST_F(PoolFixture, OffsetsMoveAlongWorldAxesByTheLocalYaw) {
  struct Case {
    float yaw;
    Vector3 moved;
  };
  // Boost pad: at yaw 270 by (+x, +y); otherwise by (-y, +x).
  for (const Case& c : {Case{270, {1, 0, 2}}, Case{0, {-2, 0, 1}}, Case{90, {-2, 0, 1}}}) {
    auto* block = pool->Get(Type::AllBlocksType, "BlockCommonCornerA(Clone)")->GetComponent<race::BlockController>();
    // Entry 2 selects direction 0, which is why the pad is taken from element 0.
    block->SetStartingPoint(2);
    Transform* pad = block->_accelerationPoints[0]->GetTransform();
    pad->SetLocalRotation(Quaternion::Euler(0, c.yaw, 0));
    // The pad already has a place within the block, so only the difference counts. With offsets 1
    // and 2, yaw 270 moves it by (1, 0, 2) and the other yaws by (-2, 0, 1).
    const Vector3 before = pad->Position();
    block->BoostData = race::TrackObjectData{true, 1, 2, 0, 0};
    block->SetBoostPos();
    const Vector3 d = pad->Position() - before;
    EXPECT_NEAR(d.x, c.moved.x, 1e-4) << "pad " << c.yaw;
    EXPECT_NEAR(d.z, c.moved.z, 1e-4) << "pad " << c.yaw;
  }
  // Coin group: at yaw 90 by (+x, +y); otherwise by (+y, -x).
  for (const Case& c : {Case{90, {1, 0, 2}}, Case{0, {2, 0, -1}}, Case{270, {2, 0, -1}}}) {
    GameObject* group = GameObject::Create("1");
    group->GetTransform()->SetLocalRotation(Quaternion::Euler(0, c.yaw, 0));
    // This generator is attached to no object, so SetCoinPosition has to work from its arguments
    // alone. The group starts at the origin, so its final position is the move itself.
    race::CoinsGenerator gen;
    gen.SetCoinPosition(race::TrackObjectData{true, 1, 2, 0, 0}, group);
    const Vector3 d = group->GetTransform()->Position();
    EXPECT_NEAR(d.x, c.moved.x, 1e-4) << "group " << c.yaw;
    EXPECT_NEAR(d.z, c.moved.z, 1e-4) << "group " << c.yaw;
  }
}

TEST_F(PoolFixture, CoinsWithoutARecordOrColumnsLayNothingOut) {
  auto* block = pool->Get(Type::AllBlocksType, "BlockCommonCornerA(Clone)");
  auto* gen = block->GetComponent<race::CoinsGenerator>();
  gen->GenerateCoins(std::nullopt, std::nullopt, 4);
  gen->GenerateCoins(std::vector<race::BMCoinModel>{}, std::nullopt, 4);
  // This call does pass a record, so only the zero column count keeps it from taking coins.
  gen->GenerateCoins(std::vector<race::BMCoinModel>{{0, "1", "C", "g"}}, std::nullopt, 0);
  EXPECT_TRUE(gen->_coins.empty());
  EXPECT_EQ(pool->Coins.size(), 2u) << "no coin taken";
  // An exit whose index names no group gets no coin records.
  auto* b = block->GetComponent<race::BlockController>();
  b->SetStartingPoint(1);
  // Entry 1 makes connector 2 the exit, so the group dropped next is exactly the one SetupCoins
  // would look up.
  b->InitBlock(race::Turn::Left);
  gen->_spawnPoints.pop_back();  // drop group "2", the exit's
  EXPECT_TRUE(gen->SetupCoins(8).empty());
}

TEST_F(PoolFixture, HideObjectHidesOnlyTheCoinWithThatIdentity) {
  GameObject* spawn = GameObject::Create("Spawn");
  std::vector<race::CoinController*> coins;
  for (int i = 0; i < 3; ++i) {
    // The pool holds two coins, so the third comes from the template. Init shows each coin, and
    // all three must react to pickups alike wherever they came from.
    auto* c = pool->Get(Type::CoinsType, "Coin(Clone)")->GetComponent<race::CoinController>();
    c->Init(spawn->GetTransform(), 2 * i, i, "guid-" + std::to_string(i), 4);
    coins.push_back(c);
  }
  // The payload is a std::string holding the coin's identity, and one that no coin carries has to
  // leave them all visible.
  core::EventController::Invoke(core::EventMessage::HideObject, std::string("nobody"));
  for (auto* c : coins) EXPECT_TRUE(c->GetGameObject()->ActiveSelf());
  core::EventController::Invoke(core::EventMessage::HideObject, std::string("guid-1"));
  EXPECT_TRUE(coins[0]->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(coins[1]->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(coins[2]->GetGameObject()->ActiveSelf());
  // A coin given another identity answers to that one only; a coin with none
  // gets one of its own half a second after it shows.
  coins[2]->SetGuid("guid-9");
  core::EventController::Invoke(core::EventMessage::HideObject, std::string("guid-2"));
  EXPECT_TRUE(coins[2]->GetGameObject()->ActiveSelf());
  core::EventController::Invoke(core::EventMessage::HideObject, std::string("guid-9"));
  EXPECT_FALSE(coins[2]->GetGameObject()->ActiveSelf());
  auto* unnamed = pool->Get(Type::CoinsType, "Coin(Clone)")->GetComponent<race::CoinController>();
  unnamed->Init(spawn->GetTransform(), 0, 0, "", 4);
  driver.RunFor(0.6);
  ASSERT_EQ(unnamed->Guid().size(), 36u);
  // The generated identity has to work over the bus just like one passed to Init.
  core::EventController::Invoke(core::EventMessage::HideObject, unnamed->Guid());
  EXPECT_FALSE(unnamed->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(coins[0]->GetGameObject()->ActiveSelf());
  // The first coin is still shown, so the shared listener is still registered. Clearing the static
  // bus keeps it away from later tests.
  core::EventController::RemoveAll();
}

TEST_F(PoolFixture, TheShownCoinsShareOnePickupListenerThatGoesWithTheLastOfThem) {
  using core::EventController;
  using core::EventMessage;
  // Copies come straight from the template rather than the pool, and the identity is set before
  // the coin is shown, so it does not depend on the half-second wait.
  auto coin = [](const char* guid) {
    GameObject* go = Object::Instantiate(Resources::LoadPrefab("Prefabs/Coins/Coin"));
    go->GetComponent<race::CoinController>()->SetGuid(guid);
    go->SetActive(true);
    return go;
  };
  auto pickUp = [](const char* guid) { EventController::Invoke(EventMessage::HideObject, std::string(guid)); };
  GameObject* a = coin("a");
  GameObject* b = coin("b");
  EXPECT_EQ(EventController::ListenerCount(EventMessage::HideObject), 1u);
  a->SetActive(false);
  EXPECT_EQ(EventController::ListenerCount(EventMessage::HideObject), 1u) << "b still listens";
  pickUp("b");
  EXPECT_FALSE(b->ActiveSelf());
  EXPECT_EQ(EventController::ListenerCount(EventMessage::HideObject), 0u) << "the last coin took it along";

  // The bus cleared under shown coins: the next coin to show listens again,
  // for all of them, and the last to go still takes it along.
  a->SetActive(true);
  b->SetActive(true);
  EventController::RemoveAll();
  // Coins a and b are shown but have no listener after the clear. Showing c registers a single
  // one, and picking up a below proves that it also serves coins shown earlier.
  GameObject* c = coin("c");
  EXPECT_EQ(EventController::ListenerCount(EventMessage::HideObject), 1u);
  for (auto [guid, go] : {std::pair{"a", a}, std::pair{"c", c}}) {
    pickUp(guid);
    EXPECT_FALSE(go->ActiveSelf()) << guid;
  }
  EXPECT_EQ(EventController::ListenerCount(EventMessage::HideObject), 1u) << "b still listens";
  // Hiding a coin directly has to release the listener just as a pickup does.
  b->SetActive(false);
  EXPECT_EQ(EventController::ListenerCount(EventMessage::HideObject), 0u);
}

TEST_F(PoolFixture, ACoinWithoutIdentityGetsOneAfterHalfASecond) {
  GameObject* coin = Object::Instantiate(Resources::LoadPrefab("Prefabs/Coins/Coin"));
  auto* c = coin->GetComponent<race::CoinController>();
  coin->SetActive(true);
  // A single frame is too short for an identity to appear; the half second that follows takes the
  // coin past the wait.
  driver.Frame();
  EXPECT_TRUE(c->Guid().empty());
  driver.RunFor(0.5);
  EXPECT_EQ(c->Guid().size(), 36u);
  core::EventController::RemoveAll();
}

// A car body that tracks its blocks the way the race car will.
class TestCar : public platform::engine::Component, public race::ITrackCar {
 public:
  // The position and respawn block are returned by reference, so the block handler updates the
  // car's own fields, and the test can read them back directly.
  int& Position() override { return position; }
  platform::engine::WeakRef<race::BlockController>& BlockToRespawn() override { return respawn; }
  race::RaceContext* Race() override { return context; }
  int position = 0;
  race::RaceContext* context = nullptr;
  platform::engine::WeakRef<race::BlockController> respawn;
};

TEST(NextBlockHandler, ACarDrivingThroughCountsTheBlocksItEnters) {
  TrackRun run(TutorialRoot());
  int switches = 0;
  // The counter and the track are shared by all three cars, so the switches add up over the loop,
  // while each new car starts with position 0.
  run.scene.context->allowLookTargetSwitch = [&] { ++switches; };
  struct Driver {
    const char* tag;
    int expected;
  };
  for (const Driver d : {Driver{"Bot", 3}, Driver{"LocalPlayer", 3}, Driver{"Untagged", 0}}) {
    GameObject* car = GameObject::Create("Car");
    car->SetTag(d.tag);
    car->GetTransform()->SetPosition({0, race::kRoadHeight, -80});
    auto* body = car->AddComponent<platform::physics::Rigidbody>();
    // Without gravity the car keeps its road height, so it stays level with the trigger boxes
    // during each run.
    body->SetUseGravity(false);
    car->AddComponent<platform::physics::BoxCollider>()->SetSize({2, 1.4f, 4.4f});
    auto* track = car->AddComponent<TestCar>();
    track->respawn = run.scene.startingBlock;
    track->context = run.scene.context;
    // North through the start trigger, then teleported to just before the
    // entry box of blocks 1 and 2 and driven through.
    body->SetVelocity({0, 0, 30});
    // Half a second at 30 m/s covers 15 m, here from z -80 to -65. Each leg is just long enough to
    // pass one trigger, so three legs give a position of 3.
    run.driver.RunFor(0.5);
    car->GetTransform()->SetPosition({-30, race::kRoadHeight, 0});
    body->SetVelocity({-30, 0, 0});
    run.driver.RunFor(0.5);
    car->GetTransform()->SetPosition({-72, race::kRoadHeight, 30});
    body->SetVelocity({0, 0, 30});
    run.driver.RunFor(0.5);
    EXPECT_EQ(track->position, d.expected) << d.tag;
    if (d.expected) {
      EXPECT_EQ(track->respawn.Get(), run.Generator().LaidOutBlocks[1].Get()) << d.tag;
    }
    // The car is removed at once so that the next one can start from the same place without
    // touching it.
    platform::engine::Object::DestroyImmediate(car);
  }
  // The bot also entered three blocks, so a count of 6 would mean that bots move the camera too.
  EXPECT_EQ(switches, 3) << "the camera moves on for the local car only";
  EXPECT_TRUE(run.Generator().LaidOutBlocks[0]->HasCrossedByUser);
  EXPECT_FALSE(run.Generator().LaidOutBlocks[2]->HasCrossedByUser);
}

}  // namespace

namespace {

// The component sits on the moving car and acts on what the car hits, choosing by the other
// object's tag. Only the prop tagged "Dynamic" is affected.
TEST(MovableObject, AKnockedPropLosesItsBoxAndGoesASecondLater) {
  test_support::EngineDriver driver;
  platform::engine::GameObject* car = platform::engine::GameObject::Create("Car");
  auto* body = car->AddComponent<platform::physics::Rigidbody>();
  body->SetUseGravity(false);
  car->AddComponent<platform::physics::BoxCollider>()->SetSize({2, 1.4f, 4.4f});
  car->AddComponent<race::MovableObject>();
  auto prop = [](const char* tag, float x) {
    platform::engine::GameObject* p = platform::engine::GameObject::Create("Barrier");
    p->SetTag(tag);
    p->GetTransform()->SetPosition({x, 0, 0});
    p->AddComponent<platform::physics::BoxCollider>();
    // A weak reference is needed because one prop is destroyed during the test; a raw pointer
    // could not be asked afterwards whether its object still exists.
    return platform::engine::WeakRef<platform::engine::GameObject>(p);
  };
  auto dynamic = prop("Dynamic", 3);
  auto other = prop("Untagged", 6);
  body->SetVelocity({10, 0, 0});
  // At 10 m/s the car's centre travels up to 5 m, and its box reaches 1 m further, to x 6. That is
  // far enough to meet the props at 3 and 6, so the tag decides the outcome, not the distance.
  driver.RunFor(0.5);
  ASSERT_TRUE(dynamic);
  EXPECT_FALSE(dynamic->GetComponent<platform::physics::BoxCollider>()->Enabled());
  EXPECT_TRUE(other->GetComponent<platform::physics::BoxCollider>()->Enabled());
  // The hit came within the first half second, so the one-second removal delay has run out by the
  // end of this step.
  driver.RunFor(1.0);
  EXPECT_FALSE(dynamic.IsAlive());
  EXPECT_TRUE(other.IsAlive());
}

}  // namespace
