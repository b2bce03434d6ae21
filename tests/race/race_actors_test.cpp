/*
 * Runs the race's actors (standings, camera and traffic) against real cars in a CarRun. Every test
 * builds the actors from the run's generator and installs them into the run's RaceContext before
 * it spawns a car, then steps frames and reads the actors' own fields. What cars and blocks do is
 * expected to reach the actors through that context, so the tests also call its hooks directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "car_fixture.h"
#include "race/camera_anchor.h"
#include "race/camera_boost_effect.h"
#include "race/camera_shaker.h"
#include "race/car_tutorial_hints.h"
#include "race/content/race_actors.h"
#include "race/content/traffic_content.h"
#include "race/player_position_in_race.h"
#include "race/pool_manager.h"
#include "race/block_controller.h"
#include "race/traffic_car_controller.h"
#include "race/traffic_controller.h"

namespace race_test {
namespace {

constexpr float kY = race::kRoadHeight;

TEST(RaceActors, StartingCarsReachTheStandingsCameraAndTrafficThroughTheRaceContext) {
  CarRun run;
  race::content::RegisterTrafficContent();
  race::content::RaceActors actors = race::content::BuildRaceActors(&run.track->Generator());
  race::content::InstallRaceActors(actors, *run.context);
  race::CarController* player = run.Spawn("Ann", "LocalPlayer", {0, kY, -80});
  race::CarController* bot = run.Spawn("Bot 1", "Bot", {3, kY, -80}, 0, 1, true);
  run.Frame();
  ASSERT_EQ(actors.standings->_players.size(), 2u);
  // Two cars are on the track, so this also shows that the anchor takes the local player's car and
  // not the bot's.
  EXPECT_EQ(actors.anchor->Car.Get(), player->GetTransform());
  EXPECT_EQ(actors.traffic->_leaderPosition.Get(), player->GetTransform());
  EXPECT_EQ(player->GetComponent<race::CarTutorialHints>(), nullptr) << "no hints outside the tutorial";
  race::RaceContext& hooks = *run.context;
  hooks.requestCameraBoost();
  EXPECT_TRUE(actors.boost->cast);
  hooks.setCameraShake(true);
  EXPECT_TRUE(actors.shaker->shouldShake);
  // The blocks' entry triggers let the camera move on.
  actors.anchor->CanSwitchLookTarget = false;
  hooks.allowLookTargetSwitch();
  EXPECT_TRUE(actors.anchor->CanSwitchLookTarget);
  // The race's standings read the cars themselves.
  run.StartRace();
  for (int i = 0; i < 120; ++i) run.Frame();
  ASSERT_TRUE(actors.standings->SortedPositions);
  EXPECT_EQ(actors.standings->SortedPositions->size(), 2u);
  EXPECT_GT(player->Position(), 0);
  // The context's hook and the standings must report the same progress for the bot, one asked by
  // car and the other by transform.
  EXPECT_NEAR(hooks.carProgress(*bot), actors.standings->GetCarProgress(bot->GetTransform()), 1e-6f);
}

// Every block the local car enters lets the race camera move on, the pool's
// own copies and those it makes when a track asks for more of a block.
TEST(RaceActors, EveryBlockTheLocalCarEntersLetsTheCameraMoveOn) {
  CarRun run;
  race::content::RaceActors actors = race::content::BuildRaceActors(&run.track->Generator());
  race::content::InstallRaceActors(actors, *run.context);
  race::CarController* player = run.Spawn("Ann", "LocalPlayer", {0, kY, -80});
  run.Frame();
  race::PoolManager* pool = race::PoolManager::Instance();
  // A block of which the pool still holds a copy: taken until the pool has to make one.
  ASSERT_FALSE(pool->AllBlocks.empty());
  // A copy of the name, not a reference: the loop below empties the pool of the very block it is
  // read from.
  const std::string name = pool->AllBlocks.front()->Name();
  const auto pooledCopies = [&] {
    return std::count_if(pool->AllBlocks.begin(), pool->AllBlocks.end(),
                         [&](const auto& b) { return b && b->Name() == name; });
  };
  // Runs once more than there are copies: with 2 pooled, the rounds 2 and 1 take those and round 0
  // forces the pool to make one. The count is signed, so it can drop below zero and end the loop.
  for (auto copies = pooledCopies(); copies >= 0; --copies) {
    SCOPED_TRACE(copies > 0 ? "a pooled copy" : "made on a miss");
    en::GameObject* taken = pool->Get(race::PoolManager::ListType::AllBlocksType, name);
    ASSERT_NE(taken, nullptr);
    auto* block = taken->GetComponent<race::BlockController>();
    ASSERT_NE(block, nullptr);
    block->InitBlock(race::Turn::Left);
    ASSERT_NE(block->Handler(), nullptr);
    // Cleared in each round, so that a true value afterwards can only come from this block's
    // trigger.
    actors.anchor->CanSwitchLookTarget = false;
    block->Handler()->OnTriggerEnter(player->GetGameObject());
    EXPECT_EQ(player->BlockToRespawn().Get(), block);
    EXPECT_TRUE(actors.anchor->CanSwitchLookTarget);
  }
  EXPECT_EQ(pooledCopies(), 0);
}

}  // namespace
}  // namespace race_test

namespace race_test {
namespace {

TEST(RaceActors, ARaceCarRunningIntoATrafficCarKnocksItOff) {
  CarRun run;
  race::content::RaceActors actors = race::content::BuildRaceActors(&run.track->Generator());
  race::content::InstallRaceActors(actors, *run.context);
  // The track was laid out before the actors: hand them its lanes.
  auto roots = [](const std::vector<en::WeakRef<en::Transform>>& refs) {
    std::vector<en::Transform*> out;
    for (const auto& r : refs) out.push_back(r.Get());
    return out;
  };
  actors.traffic->CreateSpline(roots(run.track->Generator().LeftLaneRoots), race::TrafficSideType::LEFT);
  actors.traffic->CreateSpline(roots(run.track->Generator().RightLaneRoots), race::TrafficSideType::RIGHT);
  run.Frame();
  // On the right lane, behind the traffic car.
  race::CarController* player = run.Spawn("Ann", "LocalPlayer", {4, kY, -80});
  run.Frame();
  // Same x as the player and 30 units further along z, so that the player's car runs straight into
  // it.
  en::GameObject* go = actors.traffic->SpawnTrafficCar({4, kY, -50}, race::TrafficSideType::RIGHT, 0.5f);
  ASSERT_NE(go, nullptr);
  auto* traffic = go->GetComponent<race::TrafficCarController>();
  // Goes empty once the car is destroyed. The loop below tests it before it reads through the raw
  // traffic pointer, which would dangle by then.
  en::WeakRef<en::GameObject> ref = go;
  run.StartRace();
  for (int i = 0; i < 300 && ref && !traffic->IsCarFallingDown; ++i) run.Frame();
  ASSERT_TRUE(ref);
  ASSERT_TRUE(traffic->IsCarFallingDown) << "hit from behind";
  EXPECT_FALSE(player->IsCarFallingDown);
  // 200 frames is only an upper limit, as the loop stops as soon as the car is gone.
  for (int i = 0; i < 200 && ref; ++i) run.Frame();
  EXPECT_FALSE(ref) << "removed 3 s after the knock-off";
}

}  // namespace
}  // namespace race_test
