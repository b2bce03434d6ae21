/*
 * Generates the track dump once from the project's tutorial description and once from an empty
 * folder. The engine config says where descriptions are found, so a driver built with it has to
 * exist before the dump is requested. A refusal comes back as no value, with the reason in the
 * error text.
 */
#include <gtest/gtest.h>

#include "race/track_dump.h"
#include "race_fixture.h"

namespace {

using namespace race_test;

platform::engine::EngineConfig PackageOf(const std::filesystem::path& folder) {
  platform::engine::EngineConfig c;
  c.streamingAssetsPath = folder;
  return c;
}

TEST(TrackDump, ThePictureShowsTheTutorialTrack) {
  test_support::EngineDriver driver(PackageOf(ProjectFile("data/tracks/TutorialTrack.json").parent_path()));
  std::string error;
  auto dump = race::GenerateTrackDump("tutorial", error);
  ASSERT_TRUE(dump) << error;
  EXPECT_NE(dump->find("\"0\": null"), std::string::npos);
  EXPECT_NE(dump->find("\"6\": {\"name\":\"FinishBlockEW\""), std::string::npos);
  EXPECT_NE(dump->find("FinishBlockEW at (-220, 144) yaw 0"), std::string::npos);
  EXPECT_NE(dump->find("BlockCommonCornerA(Clone) at (-72, 0) yaw 180 turn Right"), std::string::npos);
  for (char mark : {'=', 'o', '>', '.'}) EXPECT_NE(dump->find(mark), std::string::npos) << mark;
  // Cutting at the legend keeps a mark that is merely explained there from counting as a drawn
  // barrier.
  const std::string picture = dump->substr(0, dump->find("legend:"));
  EXPECT_EQ(picture.find('#'), std::string::npos) << "the tutorial has no barriers";
}

TEST(TrackDump, ATrackOfNoShippedDescriptionIsRefused) {
  // Declared before the driver so that the folder outlives the engine configured to read from it.
  test_support::TempFolder empty;
  test_support::EngineDriver driver(PackageOf(empty.Path()));
  std::string error;
  EXPECT_FALSE(race::GenerateTrackDump("1", error));
  EXPECT_NE(error.find("no description of track 1"), std::string::npos) << error;
  EXPECT_FALSE(race::GenerateTrackDump("one", error));
}

}  // namespace
