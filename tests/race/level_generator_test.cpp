/*
 * Runs the level generator from a track description to blocks standing in the scene, and checks
 * the map, the geometry and what each block carries. TrackRun builds the scene either as the
 * master, which makes a map from the description and lays it out, or as another client, which
 * waits for a map. ExpectStaircase is the shared check of a finished track, whether it came from
 * the tutorial, a shipped table, the fallback or a received map. The other tests pin single steps:
 * block choice, limits, lanes, traffic, coins and offsets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "race/block_map_validator.h"
#include "race/coin_controller.h"
#include "race/coins_generator.h"
#include "race_fixture.h"
#include "server_api/trelk_table_tracks_desc_item.h"

namespace {

using namespace race_test;
using platform::engine::LogCapture;
using platform::engine::LogLevel;
using platform::engine::Transform;

// World heading in degrees. The checks compare it with values such as 270, so a turn to the left
// has to read as 270 and not as -90.
float Yaw(const Transform* t) { return t->EulerAngles().y; }

// Looks at direct children only, not deeper, and returns the first match or null when there is
// none.
Transform* ChildNamed(Transform* t, std::string_view name) {
  for (Transform* c : t->Children())
    if (c->GetGameObject()->Name() == name) return c;
  return nullptr;
}

// The checks of the staircase every generated track must pass: corners at
// the predicted places, alternating yaws and connectors, the straight and
// finish of the right parity.
void ExpectStaircase(race::LevelGenerator& gen, const std::string& what) {
  const auto& map = gen.BlocksMap;
  // Map keys run from 0 to N+1: key 0 is empty, 1 to N are the normal blocks and N+1 is the
  // finish. The tutorial's 7 entries give last = 6 and n = 5, so its corners are entries 1 to 4.
  const int last = static_cast<int>(map.size()) - 1;
  // A failed ASSERT leaves this helper only; the test that called it carries on with its next
  // line.
  ASSERT_GE(last, 2) << what;
  ASSERT_EQ(static_cast<int>(gen.LaidOutBlocks.size()), last) << what;
  EXPECT_FALSE(map.at(0).has_value()) << what;
  const int n = last - 1;  // normal blocks; the last of them is the straight
  for (int b = 1; b <= last; ++b) {
    const std::string at = what + ", entry " + std::to_string(b);
    const race::BMBlockModel& m = *map.at(b);
    // The laid-out list has no place for the empty key 0, so entry b stands at index b - 1.
    race::BlockController* block = gen.LaidOutBlocks[static_cast<std::size_t>(b - 1)].Get();
    ASSERT_NE(block, nullptr) << at;
    Transform* t = block->GetTransform();
    if (b < n) {
      EXPECT_EQ(m.name, "BlockCommonCornerA(Clone)") << at;
      // CornerAt counts the starting block's corner as 0. Entry 1 is therefore the right corner at
      // (-72, 0) and entry 2 the left corner at (-72, 72).
      auto [x, z] = CornerAt(b);
      ExpectNear(t->Position(), x, z, at);
      EXPECT_EQ(Yaw(t), b % 2 == 1 ? 180.0f : 0.0f) << at;
      EXPECT_EQ(m.nextConnectionPoint, b % 2 == 1 ? 2 : 1) << at;
      EXPECT_EQ(m.currentConnectionPoint, m.nextConnectionPoint) << at;
      EXPECT_EQ(block->Turn, b % 2 == 1 ? race::Turn::Right : race::Turn::Left) << at;
    } else {
      // The straight and the finish head north after an odd corner count.
      const bool north = (n - 1) % 2 == 1;
      // The tutorial has four corners, an even count, so the car still heads west and the EW pair
      // is expected. The finish is looked up without the (Clone) ending that the normal blocks
      // carry.
      const std::string name = b == n ? (north ? "BlockPreFinishNS(Clone)" : "BlockPreFinishEW(Clone)")
                                      : (north ? "FinishBlockNS" : "FinishBlockEW");
      EXPECT_EQ(m.name, name) << at;
      EXPECT_EQ(m.nextConnectionPoint, 1) << at;
    }
    Transform* p = ChildNamed(t, "CalculatingPoint");
    ASSERT_NE(p, nullptr) << at;
    if (b < n) {
      // The lane split depends on this yaw: at 270 the second spline root becomes the left lane,
      // at 90 the first one does.
      EXPECT_EQ(Yaw(p), b % 2 == 1 ? 270.0f : 90.0f) << at;
    }
  }
  EXPECT_EQ(gen.CalculatingPoints.size(), static_cast<std::size_t>(last)) << what;
  EXPECT_EQ(race::BlockMapValidator::Check(map, gen.Catalog()), "") << what << ": the master's own map passes";
}

TEST(LevelGenerator, TheTutorialTrackLaysOutAsPlanned) {
  // TrackRun lays the track out in its constructor, so the capture has to exist first or the
  // messages of that step would be missed.
  LogCapture log;
  TrackRun run(TutorialRoot());
  race::LevelGenerator& gen = run.Generator();
  ASSERT_TRUE(gen.LaidOut());
  ASSERT_EQ(gen.BlocksMap.size(), 7u) << "keys 0 to N+1 for five nodes";
  ExpectStaircase(gen, "tutorial");
  // Corners at (0,0) L, (-72,0) R, (-72,72) L, (-144,72) R, (-144,144) L; the
  // straight from (-180,144) to (-220,144); the finish line at x -232..-235.
  ExpectNear(gen.LaidOutBlocks[4]->GetTransform()->Position(), -180, 144, "pre-finish");
  race::BlockController* finish = gen.LaidOutBlocks[5].Get();
  ExpectNear(finish->GetTransform()->Position(), -220, 144, "finish");
  // The expected x is the middle of the line's extent: (-232 + -235) / 2 = -233.5.
  ExpectNear(ChildNamed(finish->GetTransform(), "FinishLine")->Position(), -233.5f, 144, "finish line");
  EXPECT_EQ(run.scene.startingBlock->Turn, race::Turn::Left);
  EXPECT_FALSE(gen.UsedFallback());
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  // Coins off on the straight, 2 rows of 4 on every corner, none on the finish.
  for (int b = 1; b <= 4; ++b) EXPECT_EQ(gen.BlocksMap.at(b)->coinsSettings->size(), 8u) << b;
  EXPECT_FALSE(gen.BlocksMap.at(5)->coinsSettings.has_value());
  EXPECT_FALSE(gen.BlocksMap.at(6)->coinsSettings.has_value());
  EXPECT_TRUE(gen.TrafficSpawns.empty());
}

// Reads the project's own track table and turns each row's description back into text for the
// generator's parser. A table that cannot be parsed gives an empty list, which the caller's count
// of three catches; a row that cannot be parsed is reported and left out.
std::vector<std::pair<int, race::LevelGenerationRoot>> ShippedDescriptions() {
  std::ifstream in(ProjectFile("data/tables/src/TracksDesc.json"));
  std::stringstream text;
  text << in.rdbuf();
  auto wrapper = server_api::TrelkTableTracksDescItemsWrapper::FromJSON(text.str());
  std::vector<std::pair<int, race::LevelGenerationRoot>> out;
  if (!wrapper || !wrapper->list) return out;
  for (const auto& row : *wrapper->list) {
    auto root = race::ParseLevelGenerationRoot(row.description.dump());
    EXPECT_TRUE(root) << "row " << row.id;
    if (root) out.emplace_back(row.id, *root);
  }
  return out;
}

TEST(LevelGenerator, EveryShippedDescriptionLaysOutAsAStaircase) {
  const auto descriptions = ShippedDescriptions();
  ASSERT_EQ(descriptions.size(), 3u);
  for (const auto& [id, root] : descriptions) {
    ASSERT_FALSE(root.tracks.empty()) << id;
    for (std::size_t v = 0; v < root.tracks.size(); ++v) {
      // Several seeds cover the "enabled": 2 nodes both ways.
      for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // A root holding a single variant leaves the generator nothing to pick from, so the
        // variant named in the messages is the one laid out.
        race::LevelGenerationRoot one;
        one.tracks.push_back(root.tracks[v]);
        LogCapture log;
        TrackRun run(one, true, seed);
        const std::string what = "track " + std::to_string(id) + " variant " + std::to_string(v) + " seed " +
                                 std::to_string(seed);
        ASSERT_TRUE(run.Generator().LaidOut()) << what;
        EXPECT_FALSE(run.Generator().UsedFallback()) << what;
        ExpectStaircase(run.Generator(), what);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << what;
      }
    }
  }
}

// A description of `corners` corner nodes, each with `extra` members, and
// the straight.
race::LevelGenerationRoot Corners(int corners, const std::string& extra) {
  std::string nodes;
  // Each corner ends in a comma because the straight always follows it. The extra text is pasted
  // in right after the mods, so it has to begin with its own comma or be empty.
  for (int i = 0; i < corners; ++i) nodes += R"({"width": [3], "mods": ["CornerA"])" + extra + "},";
  // The straight has its coins switched off, so a coin total is that of the corners alone.
  return RootOf(R"({"trackNodes": [)" + nodes + R"({"width": [3], "mods": ["PreFinish"], "expData": {"state": false}}]})");
}

// Whatever a description asks for, the master's map is one every other client
// accepts: it passes the same check and lays out from its text elsewhere.
TEST(LevelGenerator, NoDescriptionMakesAMapAnotherClientRefuses) {
  using Map = race::BlocksMap;
  struct Case {
    const char* what;
    race::LevelGenerationRoot description;
    std::function<void(const Map&)> expect;
  };
  // An entry without coin settings counts as 0, which is what the case of negative rows and
  // columns expects. Key 0 holds no block and must not be passed, so the summing loop below starts
  // at 1.
  auto coinsOn = [](const Map& m, int b) { return m.at(b)->coinsSettings ? m.at(b)->coinsSettings->size() : 0u; };
  // The sizes are chosen to break simple arithmetic: 60000 x 60000 is 3.6 billion, more than the
  // 2147483647 a 32-bit int holds, so a plain product would overflow before a limit could be
  // applied to it.
  const Case cases[] = {
      {"9 x 8 coins", Corners(2, R"(, "expData": {"rows": 9, "cols": 8})"),
       [&](const Map& m) {
         // 9 x 8 would be 72 coins. The columns are kept and the rows cut to 64 / 8 = 8, so no row
         // is left half filled.
         EXPECT_EQ(coinsOn(m, 1), 64u) << "as many whole rows as a block may carry";
         EXPECT_EQ(m.at(1)->coinCols, 8);
         EXPECT_EQ(m.at(1)->coinPositionSettings->rows, 8);
       }},
      {"3000 x 3000 coins", Corners(1, R"(, "expData": {"rows": 3000, "cols": 3000})"),
       [&](const Map& m) { EXPECT_EQ(coinsOn(m, 1), 64u); }},
      {"rows times columns beyond an int", Corners(1, R"(, "expData": {"rows": 60000, "cols": 60000})"),
       [&](const Map& m) { EXPECT_LE(coinsOn(m, 1), 64u); }},
      {"the largest int of rows", Corners(1, R"(, "expData": {"rows": 2147483647, "cols": 2})"),
       [&](const Map& m) { EXPECT_EQ(coinsOn(m, 1), 64u); }},
      {"negative rows and columns", Corners(2, R"(, "expData": {"rows": -5, "cols": -3})"),
       [&](const Map& m) { EXPECT_EQ(coinsOn(m, 1), 0u); }},
      {"a boost pad at x 150", Corners(1, R"(, "accelData": {"state": true, "x": 150, "y": -1e30})"),
       [](const Map& m) {
         // An offset out of range moves to the nearest limit and keeps its sign: 150 ends at the
         // upper limit and -1e30 at the lower one.
         EXPECT_EQ(m.at(1)->bostSettings->x, race::BlockMapValidator::kMaxOffset);
         EXPECT_EQ(m.at(1)->bostSettings->y, -race::BlockMapValidator::kMaxOffset);
       }},
      {"an infinite coin offset", Corners(1, R"(, "expData": {"x": 1e39, "y": 3})"),
       [](const Map& m) {
         // 1e39 is beyond the largest float, about 3.4e38, so it becomes infinite. Such a value
         // turns into 0 instead of the limit, and the other axis keeps its 3.
         EXPECT_EQ(m.at(1)->coinPositionSettings->x, 0.0f);
         EXPECT_EQ(m.at(1)->coinPositionSettings->y, 3.0f);
       }},
      {"a traffic speed of 12", Corners(1, R"(, "trafficData": {"stateType": 3, "speed": 12})"),
       [](const Map& m) { EXPECT_EQ(m.at(1)->trafficCarSpeedMultiplayer, race::BlockMapValidator::kMaxTrafficMultiplier); }},
      {"a negative traffic speed", Corners(1, R"(, "trafficData": {"stateType": 3, "speed": -2})"),
       [](const Map& m) { EXPECT_EQ(m.at(1)->trafficCarSpeedMultiplayer, 0.0f) << "the race's default"; }},
      {"a pad with coin rows", Corners(1, R"(, "accelData": {"rows": 500, "cols": -1})"), [](const Map&) {}},
      {"more coins than a track may carry", Corners(40, R"(, "expData": {"rows": 8, "cols": 8})"),
       [&](const Map& m) {
         std::size_t total = 0;
         for (int b = 1; b < static_cast<int>(m.size()); ++b) total += coinsOn(m, b);
         // 40 corners of 64 coins would make 2560. The sum has to meet the track's limit exactly,
         // so coins are handed out until it is used up and not dropped altogether.
         EXPECT_EQ(total, static_cast<std::size_t>(race::BlockMapValidator::kMaxCoinsPerMap));
       }},
      {"more nodes than a track may have", Corners(race::BlockMapValidator::kMaxBlocks + 40, ""),
       [](const Map& m) {
         // The two extra entries are the empty key 0 and the finish, which do not count towards
         // the limit on nodes.
         EXPECT_EQ(static_cast<int>(m.size()), race::BlockMapValidator::kMaxBlocks + 2);
         EXPECT_NE(m.at(race::BlockMapValidator::kMaxBlocks)->name.find("PreFinish"), std::string::npos)
             << "the straight before the finish is kept";
       }},
  };
  for (const Case& c : cases) {
    // Only the JSON text leaves the inner scope, so the master's scene is gone before the second
    // client is built and nothing else can pass between them.
    std::string text;
    {
      LogCapture log;
      TrackRun master(c.description);
      race::LevelGenerator& gen = master.Generator();
      ASSERT_TRUE(gen.LaidOut()) << c.what;
      EXPECT_FALSE(gen.UsedFallback()) << c.what;
      EXPECT_EQ(race::BlockMapValidator::Check(gen.BlocksMap, gen.Catalog()), "") << c.what;
      // A description must not be cut down silently. For the pad with coin rows, whose own check
      // is empty, this warning is what shows that the values were noticed.
      EXPECT_TRUE(log.Contains(LogLevel::Warning, "bounded") || log.Contains(LogLevel::Warning, "keeps the first"))
          << c.what;
      c.expect(gen.BlocksMap);
      text = race::BlocksMapToJson(gen.BlocksMap);
    }
    // Built as a client that is not the master, so it has no track until the map below is
    // received.
    TrackRun other(c.description, false);
    auto map = race::BlocksMapFromJson(text);
    ASSERT_TRUE(map) << c.what;
    EXPECT_TRUE(other.Generator().ReceiveBlocksMap(*map)) << c.what;
    EXPECT_TRUE(other.Generator().LaidOut()) << c.what;
  }
}

TEST(LevelGenerator, DescriptionsItCannotUseFallBackToTheTutorialTrack) {
  struct Case {
    const char* what;
    std::optional<race::LevelGenerationRoot> description;
  };
  race::LevelGenerationRoot noVariants;
  // The last case fails on its width: no block has 4 lanes, so dropping the mod, as the next test
  // does for an unknown one, would not help either.
  const Case cases[] = {
      {"a missing row", std::nullopt},
      {"no variants", noVariants},
      {"a first node no block fits", RootOf(R"({"trackNodes": [{"width": [4], "mods": ["CornerA"]}]})")},
  };
  for (const Case& c : cases) {
    LogCapture log;
    TrackRun run(c.description);
    race::LevelGenerator& gen = run.Generator();
    EXPECT_TRUE(gen.UsedFallback()) << c.what;
    ASSERT_TRUE(gen.LaidOut()) << c.what;
    ExpectStaircase(gen, c.what);
    // Five tutorial nodes plus the empty key 0 and the finish. The single bad node of the last
    // case would have given a shorter map.
    EXPECT_EQ(gen.BlocksMap.size(), 7u) << c.what;
    EXPECT_TRUE(log.Contains(LogLevel::Error, "built-in tutorial track")) << c.what;
  }
}

TEST(LevelGenerator, AnUnmatchedModFallsBackToAnyBlockWithTheLanes) {
  LogCapture log;
  TrackRun run(RootOf(R"({"trackNodes": [{"width": [3], "mods": ["Nothing"]}, {"width": [3], "mods": ["PreFinish"]}]})"));
  const auto lines = log.Texts(LogLevel::Error);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Track data error at 1 block, replaced by random correct block");
  int correct = 0;
  // Searching backwards from position 0 can match at the start of the line alone, which makes this
  // a test for the prefix; each match adds 1.
  for (const auto& l : lines) correct += l.rfind("Correct block -  ", 0) == 0;
  EXPECT_EQ(correct, 6) << "two pool copies of each of the three templates";
  // Any block with three lanes may stand in, the straights included.
  const std::string name = run.Generator().BlocksMap.at(1)->name;
  // The NS straight is not accepted here, since the starting block's left turn has the car reach
  // entry 1 heading west.
  EXPECT_TRUE(name == "BlockCommonCornerA(Clone)" || name == "BlockPreFinishEW(Clone)") << name;
}

TEST(LevelGenerator, AnEntryWithoutAMatchRepeatsThePreviousBlock) {
  LogCapture log;
  // The second node wants an exit of 6 lanes, which no block has.
  TrackRun run(RootOf(R"({"trackNodes": [{"width": [3], "mods": ["CornerA"]}, {"width": [6], "mods": ["CornerA"]},
                {"width": [3], "mods": ["PreFinish"]}]})"));
  race::LevelGenerator& gen = run.Generator();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "No suitable block from that mod (CornerA) at block 2. Replaced by PREVIOUS block"));
  const race::BMBlockModel& second = *gen.BlocksMap.at(2);
  EXPECT_EQ(second.name, "BlockCommonCornerA(Clone)");
  // Block 1 exits through connector 1; its connector of that rotation is 1.
  EXPECT_EQ(second.currentConnectionPoint, 1);
  EXPECT_EQ(second.nextConnectionPoint, 1);
}

TEST(LevelGenerator, CheckModsIsAnOrdinalSubstringTest) {
  // One matching word is enough: "Fork" is not in the name but "Common" is. Case counts, and an
  // empty list matches nothing.
  EXPECT_TRUE(race::LevelGenerator::CheckMods("BlockCommonCornerA(Clone)", {"Fork", "Common"}));
  EXPECT_FALSE(race::LevelGenerator::CheckMods("BlockCommonCornerA(Clone)", {"common"}));
  EXPECT_FALSE(race::LevelGenerator::CheckMods("BlockCommonCornerA(Clone)", {}));
}

TEST(LevelGenerator, ShuffleListPermutesAndEmptiesTheInput) {
  std::vector<int> in{1, 2, 3, 4, 5, 6, 7};
  std::vector<int> out = race::LevelGenerator::ShuffleList(in);
  EXPECT_TRUE(in.empty());
  // Sorting makes the check hold for whatever order the shuffle gave, while a lost or doubled
  // element still shows.
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(LevelGenerator, OfTwoMatchingCandidatesTheLaterWins) {
  test_support::EngineDriver driver;
  race::content::RegisterRaceContent();
  const auto* prefab = platform::engine::Resources::LoadPrefab("Prefabs/Blocks/BlockCommonCornerA");
  ASSERT_NE(prefab, nullptr);
  std::vector<race::BlockController*> corners;
  for (int i = 0; i < 2; ++i)
    corners.push_back(platform::engine::Object::Instantiate(prefab)->GetComponent<race::BlockController>());
  // Both connectors of a corner (keys 180 and 270) match some exit; each
  // candidate is chosen once whichever of its connectors matches.
  const float y270 = platform::engine::Quaternion::Euler(0, 270, 0).y;
  // y270 is the y part of the quaternion, about 0.707 (the sine of 135 degrees), and not the angle
  // itself.
  EXPECT_EQ(race::LevelGenerator::ChooseBlock(corners, 3, y270, {3}), corners[1]);
  // Reversing puts the other copy last, and it wins in its turn, so the choice follows the
  // position in the list and not the block.
  std::reverse(corners.begin(), corners.end());
  EXPECT_EQ(race::LevelGenerator::ChooseBlock(corners, 3, y270, {3}), corners[1]);
  EXPECT_EQ(race::LevelGenerator::ChooseBlock(corners, 3, y270, {4}), nullptr) << "the other end's lanes must be allowed";
  EXPECT_EQ(race::LevelGenerator::ChooseBlock(corners, 4, y270, {3}), nullptr);
}

TEST(LevelGenerator, LaneRootsSwapByTheCalculatingPointsYaw) {
  TrackRun run(TutorialRoot());
  race::LevelGenerator& gen = run.Generator();
  race::BlockController* block = gen.LaidOutBlocks[0].Get();
  Transform* p = ChildNamed(block->GetTransform(), "CalculatingPoint");
  struct Case {
    float yaw;
    bool root2Left;
  };
  // The switch lies just above 170 degrees: 171 already makes root 2 the left lane, 170 itself
  // does not.
  for (const Case& c : {Case{171.0f, true}, Case{170.0f, false}, Case{270.0f, true}, Case{90.0f, false}}) {
    p->SetRotation(platform::engine::Quaternion::Euler(0, c.yaw, 0));
    // New lists for each yaw, so that the single root found on each side belongs to this call.
    std::vector<Transform*> left, right;
    race::BMBlockModel m;
    gen.AddSplineData(block->GetTransform(), p, left, right, m);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], c.root2Left ? block->SplineRoot2() : block->SplineRoot1()) << c.yaw;
    EXPECT_EQ(right[0], c.root2Left ? block->SplineRoot1() : block->SplineRoot2()) << c.yaw;
  }
}

TEST(LevelGenerator, LeftAndRightLanesRunInTravelOrder) {
  TrackRun run(TutorialRoot());
  race::LevelGenerator& gen = run.Generator();
  for (const auto* lanes : {&gen.LeftLaneRoots, &gen.RightLaneRoots}) {
    std::vector<platform::engine::Vector3> points;
    for (const auto& root : *lanes) {
      ASSERT_TRUE(root);
      // Roots at world yaw 270 list their points in travel order, at 90 reversed.
      const bool reversed = Yaw(root.Get()) < 170.0f;
      // Points are gathered root by root, so that turning one round leaves the order of the others
      // alone; they are joined into the lane afterwards.
      std::vector<platform::engine::Vector3> ps;
      for (Transform* c : root->Children()) ps.push_back(c->Position());
      if (reversed) std::reverse(ps.begin(), ps.end());
      points.insert(points.end(), ps.begin(), ps.end());
    }
    // Guards the loop below, which would pass without checking anything on an empty or one-point
    // lane.
    ASSERT_GT(points.size(), 10u);
    for (std::size_t i = 1; i < points.size(); ++i) {
      const float gap = platform::engine::Vector3::Distance(points[i - 1], points[i]);
      // Neighbours may be 8 m apart, with a little room for rounding. The list spans the whole
      // lane, so the joins between blocks have to keep to this too.
      EXPECT_LE(gap, 8.01f) << "point " << i;
      // Travel runs north (+z) or west (-x) only.
      EXPECT_GE(points[i].z - points[i - 1].z, -1e-3f) << "point " << i;
      EXPECT_LE(points[i].x - points[i - 1].x, 1e-3f) << "point " << i;
    }
  }
}

TEST(LevelGenerator, TrafficSpawnsFollowTheMap) {
  TrackRun run(RootOf(R"({"trackNodes": [{"width": [3], "trafficData": {"stateType": 3, "sideType": 3, "speed": 0.6}},
                {"width": [3], "trafficData": {"stateType": 3, "sideType": 1}}, {"width": [3], "mods": ["PreFinish"]}]})"));
  race::LevelGenerator& gen = run.Generator();
  // Two of the three nodes ask for traffic, and the spawns come in the order of the nodes.
  ASSERT_EQ(gen.TrafficSpawns.size(), 2u);
  EXPECT_EQ(gen.TrafficSpawns[0].side, race::TrafficSideType::RIGHT);
  EXPECT_FLOAT_EQ(gen.TrafficSpawns[0].speedMultiplayer, 0.6f);
  EXPECT_EQ(gen.TrafficSpawns[1].side, race::TrafficSideType::LEFT);
  // Block 1 (yaw 180, calculating point at 270): the spawn is the first
  // point of the root on that side, the lane's start in travel order.
  race::BlockController* b1 = gen.LaidOutBlocks[0].Get();
  // With the calculating point at 270 the second root is the left lane, so the right lane's spawn
  // belongs to the first root.
  const auto expected = b1->SplineRoot1()->GetChild(0)->Position();
  ExpectNear(gen.TrafficSpawns[0].spawnPoint, expected.x, expected.z, "right-lane spawn");
}

TEST(LevelGenerator, BlocksComeFromThePoolAndAreSetUpOnActivation) {
  TrackRun run(RootOf(R"({"trackNodes": [{"width": [3], "mods": ["CornerA"], "barriers": 3, "blocker": 3},
                {"width": [3], "mods": ["CornerA"], "cones": 3, "accelData": {"state": true, "x": 1, "y": 2}},
                {"width": [3], "mods": ["CornerA"]},
                {"width": [3], "mods": ["PreFinish"], "expData": {"state": false}, "accelData": {"state": false}}]})"));
  race::LevelGenerator& gen = run.Generator();
  // The two pooled corners are used first; the third is a new copy.
  for (auto& go : run.scene.pool->AllBlocks) EXPECT_NE(go->Name(), "BlockCommonCornerA(Clone)");
  // Four nodes and the finish. The third corner needs more than the two pooled copies, so a full
  // list also shows that the pool can grow.
  ASSERT_EQ(gen.LaidOutBlocks.size(), 5u);
  race::BlockController* b1 = gen.LaidOutBlocks[0].Get();
  race::BlockController* b2 = gen.LaidOutBlocks[1].Get();
  EXPECT_TRUE(b1->GetGameObject()->ActiveInHierarchy());
  ASSERT_NE(b1->InstantiatedBarriers(), nullptr);
  EXPECT_TRUE(b1->InstantiatedBarriers()->ActiveInHierarchy());
  EXPECT_TRUE(b1->_blocker->ActiveSelf());
  // What a node does not mention stays off: block 1 asks for no cones, and block 2 for no
  // barriers.
  EXPECT_FALSE(b1->_cones->ActiveSelf());
  EXPECT_FALSE(b2->_barrierParent->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(b2->_cones->ActiveSelf());
  // Block 2 (entered through connector 1) uses pad 1 on its west leg: yaw 0
  // locally, so it moves by (-y, +x) in world terms from (-92, 72).
  EXPECT_FALSE(b2->_accelerationPoints[0]->ActiveSelf());
  ASSERT_TRUE(b2->_accelerationPoints[1]->ActiveSelf());
  ExpectNear(b2->_accelerationPoints[1]->GetTransform()->Position(), -92 - 2, 72 + 1, "boost pad");
  // The look target is picked by the same index as the pad, 1 for a block entered from this side.
  EXPECT_EQ(b2->LookTarget.Get(), b2->_lookTargetPoints[1]->GetTransform());
  // A visual from the Default skin is created under the batch root.
  EXPECT_EQ(b1->_batchRoot->GetTransform()->ChildCount(), 1);
}

TEST(LevelGenerator, CoinsLieInRowsOnTheirSpawnPoint) {
  TrackRun run(RootOf(R"({"trackNodes": [{"width": [3], "mods": ["CornerA"], "expData": {"rows": 2, "cols": 4}},
                {"width": [3], "mods": ["PreFinish"], "expData": {"state": false}}]})"));
  race::LevelGenerator& gen = run.Generator();
  const race::BMBlockModel& m = *gen.BlocksMap.at(1);
  ASSERT_TRUE(m.coinsSettings);
  ASSERT_EQ(m.coinsSettings->size(), 8u);
  EXPECT_EQ(m.coinCols, 4);
  for (std::size_t i = 0; i < 8; ++i) {
    const race::BMCoinModel& c = (*m.coinsSettings)[i];
    // Positions rise in steps of two, so the eighth coin has position 14.
    EXPECT_EQ(c.position, static_cast<int>(2 * i));
    EXPECT_EQ(c.spParentName, "1") << "block 1 exits through connector 1";
    EXPECT_EQ(c.spName, (*m.coinsSettings)[0].spName);
    // The usual text form of a GUID: 32 hex digits and four hyphens.
    EXPECT_EQ(c.guid.size(), 36u);
  }
  auto* coins = gen.LaidOutBlocks[0]->GetComponent<race::CoinsGenerator>();
  ASSERT_EQ(coins->_coins.size(), 8u);
  // h = 1.5: columns 2 m apart, rows 1.2 h = 1.8 m behind each other, h/3 up.
  for (std::size_t i = 0; i < 8; ++i) {
    Transform* t = coins->_coins[i]->GetTransform();
    const auto p = t->LocalPosition();
    // Coin 6 is in column 6 % 4 = 2 and row 6 / 4 = 1, so it lies at x 4.0, y 0.5 and z -1.8 from
    // its spawn point.
    EXPECT_FLOAT_EQ(p.x, 2.0f * static_cast<float>(i % 4)) << i;
    EXPECT_FLOAT_EQ(p.y, 0.5f) << i;
    EXPECT_NEAR(p.z, -1.8f * static_cast<float>(i / 4), 1e-5) << i;
    EXPECT_TRUE(t->GetGameObject()->ActiveInHierarchy());
    // Ties each coin object to its own entry in the map, in the same order.
    EXPECT_EQ(t->GetGameObject()->GetComponent<race::CoinController>()->Guid(), (*m.coinsSettings)[i].guid);
  }
}

TEST(LevelGenerator, AnotherClientLaysOutTheMastersMapWhenBothAreReady) {
  std::string text;
  {
    TrackRun master(TutorialRoot());
    text = race::BlocksMapToJson(master.Generator().BlocksMap);
  }
  // A map can arrive before or after the client's own set-up.
  for (bool early : {true, false}) {
    platform::engine::Random::InitState(99);
    test_support::EngineDriver driver;
    race::content::RegisterRaceContent();
    // The scene is put together by hand here, because in the early case the map has to arrive
    // before the generator is activated.
    auto scene = race::content::BuildTrackScene(false);
    scene.generator->descriptionSource = [](int) { return std::optional(TutorialRoot()); };
    scene.generator->isMasterClient = [] { return false; };
    auto map = race::BlocksMapFromJson(text);
    ASSERT_TRUE(map);
    if (early) {
      // An early map is accepted but kept waiting; the track appears once the generator has been
      // activated and a frame has run.
      EXPECT_TRUE(scene.generator->ReceiveBlocksMap(*map));
      EXPECT_FALSE(scene.generator->LaidOut());
    }
    scene.generator->GetGameObject()->SetActive(true);
    driver.Frame();
    if (!early) {
      // Set-up alone must not lay out a track on this client, even though a usable description is
      // at hand, because it is not the master.
      EXPECT_FALSE(scene.generator->LaidOut());
      EXPECT_TRUE(scene.generator->ReceiveBlocksMap(*map));
    }
    ASSERT_TRUE(scene.generator->LaidOut()) << early;
    // Writing the map out again gives the same text, so neither the parsing nor the layout changed
    // or dropped a value.
    EXPECT_EQ(race::BlocksMapToJson(scene.generator->BlocksMap), text);
    ExpectStaircase(*scene.generator, early ? "early map" : "late map");
  }
}

}  // namespace

namespace {

using namespace race_test;

TEST(LevelGenerator, AMapAssignedFromOutsideIsCheckedWhenLevelInitIsRaised) {
  std::string text;
  {
    TrackRun master(TutorialRoot());
    text = race::BlocksMapToJson(master.Generator().BlocksMap);
  }
  for (bool hostile : {true, false}) {
    platform::engine::LogCapture log;
    TrackRun client(TutorialRoot(), false);
    auto map = race::BlocksMapFromJson(text);
    ASSERT_TRUE(map);
    // The name is the one thing changed, so a refusal can be put down to it; the second pass uses
    // the same text unaltered and has to succeed.
    if (hostile) map->at(3)->name = "Prefabs/Evil(Clone)";
    // Assigning the field goes past ReceiveBlocksMap, so the check has to happen when the event
    // below is raised.
    client.Generator().BlocksMap = *map;
    core::EventController::Invoke(core::EventMessage::LevelInit);
    EXPECT_EQ(client.Generator().LaidOut(), !hostile);
    EXPECT_EQ(log.Contains(platform::engine::LogLevel::Error, "refused"), hostile);
    // The bus is shared, so the listeners of this pass are removed before the next one raises
    // LevelInit again.
    core::EventController::RemoveAll();
  }
}

TEST(LevelGenerator, TheOldFixedGeneratorBuildsTenEntries) {
  TrackRun run(TutorialRoot(), false);
  race::LevelGenerator& gen = run.Generator();
  // The run is not a master and made no map of its own, so the entries counted below come from
  // this call.
  ASSERT_TRUE(gen.SetupBlocksMap());
  // Ten blocks and the empty key 0; the finish is therefore at key 10.
  ASSERT_EQ(gen.BlocksMap.size(), 11u);
  EXPECT_NE(gen.BlocksMap.at(10)->name.find("FinishBlock"), std::string::npos);
  EXPECT_EQ(race::BlockMapValidator::Check(gen.BlocksMap, gen.Catalog()), "");
  // The capture starts only now, so messages from building the map above do not count towards the
  // single line expected.
  platform::engine::LogCapture log;
  const race::LevelGenerationData test = race::LevelGenerator::CreateTestTrackData();
  ASSERT_EQ(test.trackNodes.size(), 6u);
  EXPECT_EQ(test.trackNodes[3].mods, std::vector<std::string>{"Common"});
  EXPECT_EQ(log.Count(platform::engine::LogLevel::Error), 1u) << "logged as JSON";
}

}  // namespace

namespace {

using namespace race_test;

// The description's offsets mean (x: to the driver's right, y: forward) on
// both directions of the corner, for the coins (moved before the join) and
// the boost pad (moved after it).
TEST(LevelGenerator, OffsetsMeanRightAndForwardInBothDirections) {
  // Makes two equal corners and a straight, with the same offset for coins and pad, so that one
  // track covers both directions and both kinds of object.
  auto track = [](float x, float y) {
    const std::string data = "{\"state\": true, \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}";
    const std::string node = "{\"width\": [3], \"mods\": [\"CornerA\"], \"expData\": " + data + ", \"accelData\": " + data + "}";
    return RootOf("{\"trackNodes\": [" + node + ", " + node + ", {\"width\": [3], \"mods\": [\"PreFinish\"]}]}");
  };
  struct Placed {
    platform::engine::Vector3 coin, pad;
  };
  auto placed = [](TrackRun& run, int block) {
    race::BlockController* b = run.Generator().LaidOutBlocks[static_cast<std::size_t>(block)].Get();
    auto* coins = b->GetComponent<race::CoinsGenerator>();
    // A corner has a pad for each direction of travel, and the block's own index picks the one in
    // use. The coins need no such choice, as the first one is enough to measure the shift.
    const auto& pad = b->_accelerationPoints[static_cast<std::size_t>(b->DirectionIndex())];
    return Placed{coins->_coins.at(0)->GetTransform()->Position(), pad->GetTransform()->Position()};
  };
  std::vector<Placed> base, moved;
  {
    // Both runs use seed 5, so whatever is drawn at random comes out the same and the offset is
    // the only difference between them.
    TrackRun run(track(0, 0), true, 5);
    base = {placed(run, 0), placed(run, 1)};
  }
  {
    TrackRun run(track(1, 2), true, 5);
    moved = {placed(run, 0), placed(run, 1)};
  }
  struct Case {
    const char* what;
    int block;
    bool pad;
    platform::engine::Vector3 right, forward;  // world directions of travel there
  };
  const platform::engine::Vector3 north{0, 0, 1}, east{1, 0, 0}, west{-1, 0, 0};
  const Case cases[] = {
      // Block 1, a right corner: coins on its entry leg heading west, pad on
      // its exit leg heading north.
      {"right corner coins", 0, false, north, west},
      {"right corner pad", 0, true, east, north},
      // Block 2, a left corner: coins heading north, pad heading west.
      {"left corner coins", 1, false, east, north},
      {"left corner pad", 1, true, north, west},
  };
  for (const Case& c : cases) {
    const auto i = static_cast<std::size_t>(c.block);
    // Subtracting the run without offsets removes the block's place and the object's own starting
    // point, which leaves just the shift in world terms.
    const platform::engine::Vector3 d = c.pad ? moved[i].pad - base[i].pad : moved[i].coin - base[i].coin;
    // For the right corner's pad, 1 to the right is east and 2 forward is north, which gives (1,
    // 0, 2). For its coins the same offset gives (-2, 0, 1).
    const platform::engine::Vector3 expected = c.right * 1.0f + c.forward * 2.0f;
    EXPECT_NEAR(d.x, expected.x, 1e-3) << c.what;
    EXPECT_NEAR(d.z, expected.z, 1e-3) << c.what;
  }
}

}  // namespace
