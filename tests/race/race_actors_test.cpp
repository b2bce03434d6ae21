#include <gtest/gtest.h>

#include "car_fixture.h"
#include "race/camera_anchor.h"
#include "race/camera_boost_effect.h"
#include "race/camera_shaker.h"
#include "race/car_tutorial_hints.h"
#include "race/content/race_actors.h"
#include "race/content/traffic_content.h"
#include "race/next_block_handler.h"
#include "race/player_position_in_race.h"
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
  EXPECT_EQ(actors.anchor->Car.Get(), player->GetTransform());
  EXPECT_EQ(actors.traffic->_leaderPosition.Get(), player->GetTransform());
  EXPECT_EQ(player->GetComponent<race::CarTutorialHints>(), nullptr) << "no hints outside the tutorial";
  race::RaceContext& hooks = *run.context;
  hooks.requestCameraBoost();
  EXPECT_TRUE(actors.boost->cast);
  hooks.setCameraShake(true);
  EXPECT_TRUE(actors.shaker->shouldShake);
  // The blocks' entry triggers let the camera move on.
  bool any = false;
  for (auto* h : en::Object::FindObjectsOfType<race::NextBlockHandler>(true)) any = any || bool(h->_cameraAnchor);
  EXPECT_TRUE(any);
  // The race's standings read the cars themselves.
  run.StartRace();
  for (int i = 0; i < 120; ++i) run.Frame();
  ASSERT_TRUE(actors.standings->SortedPositions);
  EXPECT_EQ(actors.standings->SortedPositions->size(), 2u);
  EXPECT_GT(player->Position(), 0);
  EXPECT_NEAR(hooks.carProgress(*bot), actors.standings->GetCarProgress(bot->GetTransform()), 1e-6f);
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
  en::GameObject* go = actors.traffic->SpawnTrafficCar({4, kY, -50}, race::TrafficSideType::RIGHT, 0.5f);
  ASSERT_NE(go, nullptr);
  auto* traffic = go->GetComponent<race::TrafficCarController>();
  en::WeakRef<en::GameObject> ref = go;
  run.StartRace();
  for (int i = 0; i < 300 && ref && !traffic->IsCarFallingDown; ++i) run.Frame();
  ASSERT_TRUE(ref);
  ASSERT_TRUE(traffic->IsCarFallingDown) << "hit from behind";
  EXPECT_FALSE(player->IsCarFallingDown);
  for (int i = 0; i < 200 && ref; ++i) run.Frame();
  EXPECT_FALSE(ref) << "removed 3 s after the knock-off";
}

}  // namespace
}  // namespace race_test
