// The race scene as the game registers it: each build makes its own race
// context, and the client's car factory, installed once, hands each car the
// context of the scene built last.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/player_prefs_helper.h"
#include "multiplayer/offline_race_server.h"
#include "multiplayer/race_scene.h"
#include "platform/engine/game_object.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/scene_manager.h"
#include "platform/realtime/realtime_client.h"
#include "race/car_controller.h"
#include "race/content/race_content.h"
#include "race/content/traffic_content.h"
#include "race/content/tutorial_track.h"
#include "race/game_presenter.h"
#include "race/level_generator.h"
#include "race/player_position_in_race.h"
#include "race/race_context.h"
#include "race/road.h"
#include "race/track_data.h"
#include "support/engine_driver.h"

namespace {

namespace en = platform::engine;
namespace rt = platform::realtime;

// The race scene is built twice in one process, and a car made after each build is checked against
// the objects of its own build. An offline client enters a room first, then the car factory and
// the scene are registered, and each load is followed by a few frames so that the build can run
// and report its objects. What a build reports are references that do not keep the objects alive,
// which lets the test see the first context disappear. The helper here compares by address and
// expects a live transform, as an expired reference reads as null.
bool Holds(const std::vector<en::WeakRef<en::Transform>>& list, const en::Transform* t) {
  return std::any_of(list.begin(), list.end(), [t](const auto& r) { return r.Get() == t; });
}

TEST(RaceScene, ACarOfARebuiltRaceSceneReachesThatScenesStandingsAndPresenter) {
  test_support::EngineDriver driver;
  core::PlayerPrefsHelper::SetInt("tutor", 0);
  race::content::RegisterRaceContent();
  race::content::RegisterTrafficContent();
  auto client = rt::CreateClient(nullptr);
  client->SetOfflineMode(true);
  // Bounded to 30 frames so that a client that never connects cannot hang the test; the failure
  // then shows at the InRoom check.
  for (int i = 0; i < 30 && !client->IsConnectedAndReady(); ++i) driver.Frame();
  client->CreateRoom("race", {});
  for (int i = 0; i < 30 && !client->InRoom(); ++i) driver.Frame();
  ASSERT_TRUE(client->InRoom());

  multiplayer::OfflineRaceServer server;
  multiplayer::RaceSceneContext context;
  context.client = client.get();
  context.server = &server;
  // Each level number gets the same tutorial track, so both builds start from equal data and
  // differ only in their objects.
  context.descriptionSource = [](int) -> std::optional<race::LevelGenerationRoot> {
    auto data = race::ParseLevelGenerationData(race::content::kTutorialTrackJson);
    return race::LevelGenerationRoot{{*data}};
  };
  // No scene has been built at this point, so the factory has to find the current build when a car
  // is made.
  multiplayer::InstallCarFactory(*client, context);
  std::vector<multiplayer::RaceSceneObjects> builds;
  // The callback writes into a local vector, so "RaceScene" must not be loaded again once the test
  // has returned.
  multiplayer::RegisterRaceScene(context, [&builds](const multiplayer::RaceSceneObjects& b) { builds.push_back(b); });

  // A car of the first race, then the race scene again, as after a return to the menu.
  auto makeCar = [&client](const std::string& name) {
    en::GameObject* go = client->Instantiate("NorvanPrefabs/CarVariants/Car Hatch", {0, race::kRoadHeight, -80},
                                             en::Quaternion::identity(), {name, 0});
    EXPECT_NE(go, nullptr);
    go->SetName(name);
    return go ? go->GetComponent<race::CarController>() : nullptr;
  };
  en::SceneManager::LoadScene("RaceScene");
  driver.Frames(3);
  ASSERT_EQ(builds.size(), 1u);
  // A copy, because the second build grows the vector and could move its elements.
  const multiplayer::RaceSceneObjects first = builds[0];
  race::CarController* early = makeCar("Early");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->context.Get(), first.context.Get());
  // Weak, since the second load may destroy the car; a plain pointer could not tell.
  en::WeakRef<race::CarController> earlyRef(early);
  en::SceneManager::LoadScene("RaceScene");
  driver.Frames(3);
  ASSERT_EQ(builds.size(), 2u);
  const multiplayer::RaceSceneObjects second = builds[1];
  ASSERT_TRUE(second.context && second.standings && second.presenter && second.generator);
  EXPECT_FALSE(first.context) << "the first scene's context went with it";

  race::CarController* car = makeCar("Later");
  ASSERT_NE(car, nullptr);
  // Gives the new car's start steps time to run before the standings and the presenter are looked
  // at.
  driver.Frames(2);
  EXPECT_EQ(car->context.Get(), second.context.Get());
  EXPECT_EQ(car->_levelGenerator.Get(), second.generator.Get());
  EXPECT_TRUE(Holds(second.standings->Players(), car->GetTransform())) << "the new scene's standings follow it";
  EXPECT_TRUE(Holds(second.presenter->Players, car->GetTransform())) << "the new scene's presenter has it";
  // The test does not demand that the old car survives or goes; if it survives, it must not have
  // slipped into the new scene's standings.
  if (race::CarController* old = earlyRef.Get()) {
    EXPECT_FALSE(Holds(second.standings->Players(), old->GetTransform()));
    EXPECT_EQ(old->context.Get(), nullptr) << "a car of the first race knows no later scene";
  }
  // An empty scene replaces the race, so its objects go while the client, server and context they
  // use are still in scope.
  en::SceneManager::RegisterScene("AfterTheRace", 99, [](const en::Scene&) {});
  en::SceneManager::LoadScene("AfterTheRace");
  driver.Frame();
  core::EventController::RemoveAll();
}

}  // namespace
