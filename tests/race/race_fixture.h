#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/random.h"
#include "race/content/race_content.h"
#include "race/content/tutorial_track.h"
#include "race/level_generator.h"
#include "race/pool_manager.h"
#include "race/track_data.h"
#include "support/engine_driver.h"
#include "support/project_files.h"

namespace race_test {

// One headless engine with the race content registered and the race scene's
// track objects built. The generator reads its description from the given
// one and starts on the first frame.
class TrackRun {
 public:
  explicit TrackRun(std::optional<race::LevelGenerationRoot> description, bool master = true,
                    std::uint32_t seed = 1234) {
    platform::engine::Random::InitState(seed);
    race::content::RegisterRaceContent();
    scene = race::content::BuildTrackScene(false);
    scene.generator->descriptionSource = [description](int) { return description; };
    scene.generator->isMasterClient = [master] { return master; };
    scene.generator->GetGameObject()->SetActive(true);
    driver.Frame();
  }

  race::LevelGenerator& Generator() { return *scene.generator; }

  test_support::EngineDriver driver;
  race::content::TrackScene scene;
};

inline race::LevelGenerationRoot RootOf(std::string_view variantJson) {
  auto data = race::ParseLevelGenerationData(variantJson);
  EXPECT_TRUE(data.has_value());
  race::LevelGenerationRoot root;
  if (data) root.tracks.push_back(*data);
  return root;
}

inline race::LevelGenerationRoot TutorialRoot() { return RootOf(race::content::kTutorialTrackJson); }

// World (x, z) of corner b of the staircase (0: the starting block's).
inline std::pair<float, float> CornerAt(int b) {
  return {-72.0f * static_cast<float>((b + 1) / 2), 72.0f * static_cast<float>(b / 2)};
}

// A file of the source tree, found from the test executable upwards (the
// build folder sits inside the tree).
inline std::filesystem::path ProjectFile(const std::string& relative) { return test_support::ProjectFile(relative); }

inline void ExpectNear(const platform::engine::Vector3& actual, float x, float z, const std::string& what) {
  EXPECT_NEAR(actual.x, x, 1e-3) << what;
  EXPECT_NEAR(actual.z, z, 1e-3) << what;
}

}  // namespace race_test
