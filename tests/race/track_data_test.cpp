/*
 * Checks how a track description is read from JSON and then resolved. Parsing yields nodes or
 * refuses the whole text; Fix then fills in defaults, turns the numeric switches into plain states
 * and drops disabled nodes, so the states mean something only after Fix. Many cases go through one
 * helper that does both steps for a single node. The fair switch draws from the shared random
 * generator, so its test seeds that first.
 */
#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "race/track_data.h"

namespace {

using race::LevelGenerationData;
using race::LevelGenerationNode;

// EXPECT is used because ASSERT needs a function that returns void. If parsing fails or Fix drops
// the node, a default node comes back, so the calling test goes on without reading an empty list.
LevelGenerationNode FixedNode(const std::string& nodeJson) {
  auto data = race::ParseLevelGenerationData(R"({"trackNodes": [)" + nodeJson + "]}");
  EXPECT_TRUE(data.has_value()) << nodeJson;
  if (!data) return {};
  data->Fix();
  EXPECT_EQ(data->trackNodes.size(), 1u) << nodeJson;
  return data->trackNodes.empty() ? LevelGenerationNode{} : data->trackNodes[0];
}

TEST(TrackDescription, AnEmptyNodeGetsEveryDefault) {
  const LevelGenerationNode n = FixedNode("{}");
  EXPECT_EQ(n.mods, std::vector<std::string>{"Common"});
  EXPECT_TRUE(n.width.empty()) << "width has no default";
  EXPECT_EQ(n.barriers, -1);
  EXPECT_FALSE(n.barriersState);
  EXPECT_EQ(n.blocker, 1);
  EXPECT_FALSE(n.blockerState);
  EXPECT_EQ(n.cones, 1);
  EXPECT_FALSE(n.conesState);
  EXPECT_EQ(n.enabled, 3);
  EXPECT_TRUE(n.expData.state);
  // Two rows of four apply when a node has no expData at all. Giving rows alone does not bring in
  // the 4 columns: the columns are then 0.
  EXPECT_EQ(n.expData.rows, 2);
  EXPECT_EQ(n.expData.cols, 4);
  EXPECT_EQ(n.trafficData.stateType, 1);
  EXPECT_FALSE(n.trafficData.state);
  EXPECT_FALSE(n.trafficData.rightSide) << "LEFT lane";
  EXPECT_TRUE(n.accelData.state);
  EXPECT_EQ(n.accelData.x, 0.0f);
  EXPECT_EQ(n.accelData.y, 0.0f);
}

// Switch values that draw nothing: the resolved states of each switch.
TEST(TrackDescription, FixResolvesEachSwitch) {
  struct Case {
    const char* node;
    bool barriers, blocker, cones, traffic, right;
  };
  // Barriers read their numbers in their own way: 0 and 3 turn them on, while for blocker and
  // cones 3 does and 0 does not. Values such as -1 or 7 resolve to off and are not refused. For
  // traffic, side 3 is the right lane, and 1 or 0 the left.
  const Case cases[] = {
      {R"({"barriers": 0})", true, false, false, false, false},
      {R"({"barriers": 1})", false, false, false, false, false},
      {R"({"barriers": 3})", true, false, false, false, false},
      {R"({"barriers": 4})", false, false, false, false, false},
      {R"({"blocker": 3, "cones": 3})", false, true, true, false, false},
      {R"({"blocker": 0, "cones": 0})", false, false, false, false, false},
      {R"({"blocker": -1, "cones": 7})", false, false, false, false, false},
      {R"({"trafficData": {"stateType": 3, "sideType": 3}})", false, false, false, true, true},
      {R"({"trafficData": {"stateType": 3, "sideType": 1}})", false, false, false, true, false},
      {R"({"trafficData": {"stateType": 0, "sideType": 0}})", false, false, false, false, false},
      // A resolved state in the JSON is overwritten.
      {R"({"barriersState": true, "blockerState": true, "trafficData": {"state": true, "rightSide": true}})", false,
       false, false, false, false},
  };
  for (const Case& c : cases) {
    const LevelGenerationNode n = FixedNode(c.node);
    EXPECT_EQ(n.barriersState, c.barriers) << c.node;
    EXPECT_EQ(n.blockerState, c.blocker) << c.node;
    EXPECT_EQ(n.conesState, c.cones) << c.node;
    EXPECT_EQ(n.trafficData.state, c.traffic) << c.node;
    EXPECT_EQ(n.trafficData.rightSide, c.right) << c.node;
  }
}

TEST(TrackDescription, CoinRowsWithoutColumnsKeepNoColumns) {
  EXPECT_EQ(FixedNode(R"({"expData": {"rows": 3}})").expData.cols, 0);
  const LevelGenerationNode given = FixedNode(R"({"expData": {"rows": 3, "cols": 2}})");
  EXPECT_EQ(given.expData.rows, 3);
  EXPECT_EQ(given.expData.cols, 2);
}

TEST(TrackDescription, TheFairSwitchFollowsTheSharedGenerator) {
  // Type 2 is true exactly when the shared generator's draw is 0.5 or more.
  int on = 0;
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    platform::engine::Random::InitState(seed);
    const bool expected = platform::engine::Random::Value() >= 0.5f;
    // Seeding again replays the same draw for the call below. Starting from the opposite value
    // makes the test fail if the call leaves the state untouched.
    platform::engine::Random::InitState(seed);
    bool state = !expected;
    LevelGenerationData::SetElementState(2, state);
    EXPECT_EQ(state, expected);
    on += state;
  }
  // About 100 of the 200 seeds should come out on. The wide band catches a switch that leans to
  // one side, and the fixed seeds make the count repeatable.
  EXPECT_GT(on, 60);
  EXPECT_LT(on, 140);
}

TEST(TrackDescription, DisabledNodesAreDropped) {
  auto data = race::ParseLevelGenerationData(
      R"({"trackNodes": [{"mods": ["A"]}, {"mods": ["B"], "enabled": 1}, {"mods": ["C"], "enabled": 3}, {"mods": ["D"], "enabled": 0}]})");
  ASSERT_TRUE(data);
  data->Fix();
  // B alone goes, for its 1. A has no value and gets the default 3, and the 0 of D keeps it as
  // well.
  ASSERT_EQ(data->trackNodes.size(), 3u);
  EXPECT_EQ(data->trackNodes[0].mods[0], "A");
  EXPECT_EQ(data->trackNodes[1].mods[0], "C");
  EXPECT_EQ(data->trackNodes[2].mods[0], "D");
}

TEST(TrackDescription, UnknownKeysAreIgnoredAndWrongKindsRefused) {
  auto ok = race::ParseLevelGenerationRoot(R"({"tracks": [{"trackNodes": [{"width": [3], "colour": "red"}]}], "x": 1})");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->tracks.size(), 1u);
  EXPECT_EQ(ok->tracks[0].trackNodes[0].width, std::vector<int>{3});

  platform::engine::LogCapture log;
  // Nothing is converted to fit: a string is not taken for a list, nor true for a number, and one
  // bad field refuses the whole root. The six texts together must log at least six errors.
  for (const char* bad : {"not json", "[1, 2]", R"({"tracks": 5})", R"({"tracks": [{"trackNodes": [{"width": "3"}]}]})",
                          R"({"tracks": [{"trackNodes": [{"barriers": true}]}]})",
                          R"({"tracks": [{"trackNodes": [{"expData": [1]}]}]})"})
    EXPECT_FALSE(race::ParseLevelGenerationRoot(bad)) << bad;
  EXPECT_GE(log.Count(platform::engine::LogLevel::Error), 6u);
}

}  // namespace
