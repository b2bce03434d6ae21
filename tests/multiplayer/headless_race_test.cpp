// Whole races as `--race` runs them: the bots on every shipped track, every
// car's falls in the outcome, and a race whose track has no finish.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/event_controller.h"
#include "core/player_prefs_helper.h"
#include "multiplayer/offline_race_server.h"
#include "multiplayer/race_runner.h"
#include "multiplayer/race_scene.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/realtime/realtime_client.h"
#include "race/bot_pacing.h"
#include "race/content/race_content.h"
#include "race/content/traffic_content.h"
#include "race/content/tutorial_track.h"
#include "race/game_presenter.h"
#include "race/level_generator.h"
#include "race/pool_manager.h"
#include "server_api/trelk_table_tracks_desc_item.h"
#include "support/engine_driver.h"
#include "support/project_files.h"

namespace {

namespace en = platform::engine;

std::vector<std::pair<int, race::LevelGenerationRoot>> ShippedTracks() {
  std::ifstream in(test_support::ProjectFile("data/tables/src/TracksDesc.json"));
  std::stringstream text;
  text << in.rdbuf();
  auto wrapper = server_api::TrelkTableTracksDescItemsWrapper::FromJSON(text.str());
  std::vector<std::pair<int, race::LevelGenerationRoot>> out;
  if (!wrapper || !wrapper->list) return out;
  for (const auto& row : *wrapper->list)
    if (auto root = race::ParseLevelGenerationRoot(row.description.dump())) out.emplace_back(row.id, *root);
  return out;
}

// A race of the player and three bots on every shipped track, at a beginner's
// pace and at a strong player's, over several seeds: the bots keep to the
// road (at most one fall a race on average) and finish close to the player,
// ahead of it or behind, rather than in a runaway.
TEST(HeadlessRace, BotsKeepToTheRoadAndFinishCloseToThePlayerOnEveryShippedTrack) {
  struct Player {
    const char* what;
    float level;
    int wins;
  };
  const Player players[] = {{"a beginner", 1.0f, 0}, {"a strong player", 8.0f, 12}};
  const auto tracks = ShippedTracks();
  ASSERT_EQ(tracks.size(), 3u);
  for (const auto& [id, description] : tracks)
    for (const Player& player : players) {
      int bots = 0, falls = 0;
      for (std::uint32_t seed : {7u, 8u, 9u}) {
        SCOPED_TRACE("track " + std::to_string(id) + ", " + player.what + ", seed " + std::to_string(seed));
        test_support::EngineDriver driver;
        core::PlayerPrefsHelper::SetFloat("difficultyLevel", player.level);
        race::BotPacing::Current().raceVictory = [wins = player.wins] { return wins; };
        race::BotPacing::Current().raceCount = [wins = player.wins] { return 2 * wins; };
        multiplayer::RaceRunOptions options;
        options.tutorial = false;
        options.trackId = id;
        options.description = description;
        options.seed = seed;
        const multiplayer::RaceRunOutcome outcome = multiplayer::RunHeadlessRace(options, [&] { driver.Frame(); });
        const std::string text = multiplayer::FormatOutcome(outcome);
        ASSERT_EQ(outcome.racers.size(), 4u) << text;
        double mine = -1.0;
        for (const auto& r : outcome.racers)
          if (r.local) mine = r.seconds;
        for (const auto& r : outcome.racers) {
          ASSERT_GT(r.place, 0) << r.name << " finished\n" << text;
          if (r.local) continue;
          ++bots;
          falls += r.falls;
          EXPECT_LT(std::fabs(r.seconds - mine), 10.0) << r.name << " finished close to the player\n" << text;
        }
        core::EventController::RemoveAll();
      }
      EXPECT_LE(falls, bots) << "track " << id << ", " << player.what << ": at most one fall per bot and race";
    }
}

// The outcome counts every car's falls, not only the local car's: the
// tutorial's scripted opponents fall once each, for good.
TEST(HeadlessRace, TheOutcomeCountsEveryCarsFalls) {
  core::AppConfig::ResetProcessState();
  core::AppConfig::tutorialOpponents = true;
  test_support::EngineDriver driver;
  multiplayer::RaceRunOptions options;
  options.tutorial = true;
  const multiplayer::RaceRunOutcome outcome = multiplayer::RunHeadlessRace(options, [&] { driver.Frame(); });
  const std::string text = multiplayer::FormatOutcome(outcome);
  ASSERT_EQ(outcome.racers.size(), 3u) << text;
  for (const auto& r : outcome.racers) {
    EXPECT_EQ(r.falls, r.local ? 0 : 1) << r.name << "\n" << text;
    const auto line = text.find(". " + r.name);
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("falls ", line), 7), "falls " + std::to_string(r.falls)) << text;
  }
  core::EventController::RemoveAll();
  core::AppConfig::ResetProcessState();
}

// With no block to build a track of, not even the built-in one, the race
// says so once and is left through the race's connection-lost popup.
TEST(HeadlessRace, ARaceWithNoTrackToFinishEndsWithALoggedLine) {
  test_support::EngineDriver driver;
  en::LogCapture log;
  core::PlayerPrefsHelper::SetInt("tutor", 0);
  race::content::RegisterRaceContent();
  auto client = platform::realtime::CreateClient(nullptr);
  client->SetOfflineMode(true);
  for (int i = 0; i < 30 && !client->IsConnectedAndReady(); ++i) driver.Frame();
  client->CreateRoom("race", {});
  for (int i = 0; i < 30 && !client->InRoom(); ++i) driver.Frame();
  multiplayer::OfflineRaceServer server;
  multiplayer::RaceSceneContext context;
  context.client = client.get();
  context.server = &server;
  context.descriptionSource = [](int) {
    auto data = race::ParseLevelGenerationData(race::content::kTutorialTrackJson);
    return std::optional(race::LevelGenerationRoot{{*data}});
  };
  multiplayer::RaceSceneObjects scene = multiplayer::BuildRaceScene(context);
  race::PoolManager::Instance()->AllBlocks.clear();
  std::vector<std::string> popups;
  scene.presenter->castDisconnectPopup = [&popups](const std::string& kind) { popups.push_back(kind); };
  driver.Frames(5);
  EXPECT_TRUE(scene.generator->GaveUp());
  EXPECT_FALSE(scene.generator->HasFinish());
  int lines = 0;
  for (const std::string& line : log.Texts(en::LogLevel::Error)) lines += line.find("nobody can finish") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(popups, std::vector<std::string>{"RACE"});
  // Nothing of the race may outlive its client.
  en::SceneManager::RegisterScene("AfterTheRace", 99, [](const en::Scene&) {});
  en::SceneManager::LoadScene("AfterTheRace");
  driver.Frame();
  core::EventController::RemoveAll();
}

}  // namespace
