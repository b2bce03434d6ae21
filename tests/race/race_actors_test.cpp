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
#include "race/traffic_controller.h"

namespace race_test {
namespace {

constexpr float kY = race::content::kRoadY;

TEST(RaceActors, StartingCarsReachTheStandingsCameraAndTrafficThroughTheSceneHooks) {
  CarRun run;
  race::content::RegisterTrafficContent();
  race::content::RaceActors actors = race::content::BuildRaceActors(&run.track->Generator());
  race::content::InstallRaceSceneHooks(actors);
  race::CarController* player = run.Spawn("Ann", "LocalPlayer", {0, kY, -80});
  race::CarController* bot = run.Spawn("Bot 1", "Bot", {3, kY, -80}, 0, 1, true);
  run.Frame();
  ASSERT_EQ(actors.standings->_players.size(), 2u);
  EXPECT_EQ(actors.anchor->Car.Get(), player->GetTransform());
  EXPECT_EQ(actors.traffic->_leaderPosition.Get(), player->GetTransform());
  EXPECT_EQ(player->GetComponent<race::CarTutorialHints>(), nullptr) << "no hints outside the tutorial";
  auto& hooks = race::RaceSceneHooks::Current();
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
