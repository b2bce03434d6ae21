/*
 * Runs the track generator on the track files of the project and checks the blocks it lays out.
 * ShippedRun starts an engine whose streaming folder is the project's data, chooses the tutorial
 * or the test track through a setting and a static flag, and builds the scene; the tests then step
 * frames until the generator has laid the track out. The log lines and the fallback flag tell
 * which source was used.
 */
#include <gtest/gtest.h>

#include "core/debug_mode.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"
#include "race/block_map_validator.h"
#include "race_fixture.h"
#include "support/design_tables_fixture.h"

namespace {

using namespace race_test;
using platform::engine::LogCapture;
using platform::engine::LogLevel;

// An engine whose shipped files are the project's track data.
struct ShippedRun {
  // The settings, the flag and the random seed are put in place before the scene is built. The
  // fixed seed makes random choices repeat from run to run.
  explicit ShippedRun(int tutor, bool testTrack = false) : driver(Config()) {
    platform::engine::Random::InitState(7);
    platform::engine::SettingsStore::Current().SetInt("tutor", tutor);
    core::DebugMode::TestTrack = testTrack;
    race::content::RegisterRaceContent();
    scene = race::content::BuildTrackScene();
  }
  // The flag is static and would otherwise send later tests to the test track.
  ~ShippedRun() { core::DebugMode::TestTrack = false; }
  // Static because it supplies the driver's constructor argument before the object is complete.
  // The folder is found by taking the parent of a known file.
  static platform::engine::EngineConfig Config() {
    platform::engine::EngineConfig c;
    c.streamingAssetsPath = ProjectFile("data/tracks/TutorialTrack.json").parent_path();
    c.persistentDataPath = folder.Path();
    return c;
  }
  // One folder is shared by all the runs of this program, so files saved there by one run are
  // visible to the next.
  static inline test_support::TempFolder folder;
  // Declared before the scene, so the engine exists before the scene does and is destroyed after
  // it.
  test_support::EngineDriver driver;
  race::content::TrackScene scene;
};

TEST(ShippedTracks, TheTutorialFileIsTheBuiltInTrack) {
  const std::string file = test_support::ReadTextFile(ProjectFile("data/tracks/TutorialTrack.json"));
  auto fromFile = race::ParseLevelGenerationData(file);
  auto builtIn = race::ParseLevelGenerationData(race::content::kTutorialTrackJson);
  ASSERT_TRUE(fromFile && builtIn);
  // Both tracks are parsed and written out again before they are compared, so spacing in the file
  // makes no difference, but a changed value does.
  EXPECT_EQ(race::ToJson(*fromFile), race::ToJson(*builtIn));
}

TEST(ShippedTracks, TheTutorialRaceReadsItsFileOnTheNextFrame) {
  LogCapture log;
  ShippedRun run(1);
  run.driver.Frame();
  EXPECT_FALSE(run.scene.generator->LaidOut()) << "the read completes a frame later";
  run.driver.Frame();
  ASSERT_TRUE(run.scene.generator->LaidOut());
  EXPECT_TRUE(run.scene.generator->inTutor);
  // Without this check the test could pass on the built-in track, which has the same content as
  // the file.
  EXPECT_FALSE(run.scene.generator->UsedFallback());
  EXPECT_EQ(run.scene.generator->BlocksMap.size(), 7u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Номер трека = туториальный из локального файла TutorialTrack.json"));
}

TEST(ShippedTracks, TheTestTrackDropsItsDisabledNodeAndPlacesTraffic) {
  LogCapture log;
  ShippedRun run(0, true);
  // One frame is enough here, while the tutorial track needs two.
  run.driver.Frame();
  race::LevelGenerator& gen = *run.scene.generator;
  ASSERT_TRUE(gen.LaidOut());
  EXPECT_FALSE(gen.UsedFallback());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Номер трека = из локального файла track.json"));
  EXPECT_EQ(gen.BlocksMap.size(), 6u) << "four kept nodes and the finish";
  EXPECT_TRUE(gen.BlocksMap.at(2)->blockerNewState);
  EXPECT_TRUE(gen.BlocksMap.at(2)->trafficCarState);
  EXPECT_EQ(gen.BlocksMap.at(2)->trafficCarSide, race::TrafficSideType::RIGHT);
  ASSERT_EQ(gen.TrafficSpawns.size(), 1u);
  EXPECT_FLOAT_EQ(gen.TrafficSpawns[0].speedMultiplayer, 0.6f);
  EXPECT_EQ(gen.BlocksMap.at(3)->coinsSettings->size(), 6u);
  EXPECT_EQ(gen.BlocksMap.at(3)->coinCols, 2);
  EXPECT_EQ(race::BlockMapValidator::Check(gen.BlocksMap, gen.Catalog()), "");
}

TEST(ShippedTracks, AMissingTutorialFileFallsBackToTheBuiltInTrack) {
  LogCapture log;
  platform::engine::EngineConfig c;
  test_support::TempFolder empty;
  // An empty folder stands for the missing file, so the read fails and the built-in track is used
  // within the same two frames.
  c.streamingAssetsPath = empty.Path();
  c.persistentDataPath = empty.Path();
  test_support::EngineDriver driver(c);
  platform::engine::SettingsStore::Current().SetInt("tutor", 1);
  race::content::RegisterRaceContent();
  auto scene = race::content::BuildTrackScene();
  driver.Frames(2);
  ASSERT_TRUE(scene.generator->LaidOut());
  EXPECT_TRUE(scene.generator->UsedFallback());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "built-in tutorial track"));
}

}  // namespace
