/*
 * Checks that a track's block map survives being written as JSON and read back, and that bad text
 * or a bad map lays out no track. The early tests drive BlocksMapToJson and BlocksMapFromJson
 * alone, on a map built by hand, on one taken from a TrackRun's generator and on literal text. The
 * last test takes a good map from a master run, spoils one thing per case and hands it to a
 * non-master generator through ReceiveBlocksMap. Its edits are made on the parsed map, so those
 * cases exercise the receiver's checks and not the parser's.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"
#include "race/block_map.h"
#include "race/block_map_validator.h"
#include "race/obstacle_generator.h"
#include "race_fixture.h"
#include "support/object_keys.h"

namespace {

using namespace race_test;
using platform::engine::LogCapture;
using platform::engine::LogLevel;

TEST(BlockMap, TheWireFormWritesEveryFieldInOrderWithNulls) {
  race::BlocksMap map;
  // Entry 0 has to exist and be empty: it is written as null, and a map with a filled entry 0 is
  // refused further down.
  map[0] = std::nullopt;
  race::BMBlockModel b;
  b.name = "BlockCommonCornerA(Clone)";
  b.nextConnectionPoint = 2;
  b.currentConnectionPoint = 2;
  b.coinsSettings = std::vector<race::BMCoinModel>{{0, "1", "C", "3f2b8c1e-0d4a-4f6e-9b7a-2c5d8e1f4a60"}};
  b.bostSettings = race::TrackObjectData{false, 0, 0, 0, 0};
  b.coinPositionSettings = race::TrackObjectData{true, 0, 0, 2, 4};
  b.blockerNewState = false;
  b.coinCols = 4;
  b.trafficCarSide = race::TrafficSideType::LEFT;
  map[1] = b;
  race::BMBlockModel finish;
  finish.name = "FinishBlockEW";
  finish.nextConnectionPoint = 1;
  finish.currentConnectionPoint = 2;
  map[2] = finish;

  const std::string text = race::BlocksMapToJson(map);
  // Comparing the raw text as well as the parsed tree pins down the order of the entries, the
  // missing whitespace and the explicit null. The text is cut off inside a key on purpose, since
  // the rest is checked member by member.
  const std::string start = R"x({"0":null,"1":{"name":"BlockCommonCornerA(Clone)","nextConnectionPoint":2,"curr)x";
  EXPECT_EQ(text.substr(0, start.size()), start);
  // ordered_json keeps members in the order they were read, whereas plain nlohmann::json would
  // sort them by name, and the key comparison below would then say nothing about the order
  // written.
  const auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto it = json["1"].begin(); it != json["1"].end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected{"name", "nextConnectionPoint", "currentConnectionPoint", "obstacleSettings",
                                            "coinsSettings", "bostSettings", "coinPositionSettings", "barriersNewState",
                                            "blockerNewState", "conesNewState", "barriersState", "blockerState",
                                            "conesState", "coinCols", "trafficCarState", "trafficCarSide",
                                            "trafficCarSpeedMultiplayer"};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(json["1"]["obstacleSettings"].is_null());
  // The enumeration travels as its number, so renumbering TrafficSideType would change the wire
  // form: LEFT has to stay 1.
  EXPECT_EQ(json["1"]["trafficCarSide"], 1);
  // The dump shows the member types too: the offsets are floating point and print as 0.0, while
  // rows and cols are integers and print as 0.
  EXPECT_EQ(json["1"]["bostSettings"].dump(), R"({"state":false,"x":0.0,"y":0.0,"rows":0,"cols":0})");
  EXPECT_EQ(json["1"]["coinsSettings"][0].dump(),
            R"({"position":0,"spParentName":"1","spName":"C","guid":"3f2b8c1e-0d4a-4f6e-9b7a-2c5d8e1f4a60"})");
  // The finish keeps its construction values.
  EXPECT_TRUE(json["2"]["coinsSettings"].is_null());
  // These nulls and the two values after them come from BMBlockModel's own initial values, as the
  // test set just the name and the connection points of the finish.
  EXPECT_TRUE(json["2"]["bostSettings"].is_null());
  EXPECT_EQ(json["2"]["barriersNewState"], true);
  EXPECT_EQ(json["2"]["barriersState"], 3);

  auto back = race::BlocksMapFromJson(text);
  ASSERT_TRUE(back);
  // Compares whole maps, so a field lost on the way in either direction shows up even if it has no
  // line of its own above.
  EXPECT_EQ(*back, map);
}

TEST(BlockMap, AGeneratedMapSurvivesTheRoundTrip) {
  // The nodes mix barriers, cones, a blocker, traffic, coins and pads, switched on and off, so
  // that optional parts are written both filled and empty with generated values.
  TrackRun run(RootOf(R"({"trackNodes": [{"width": [3], "barriers": 2, "cones": 3, "accelData": {"state": true, "x": 2, "y": -4}},
    {"width": [3], "blocker": 3, "trafficData": {"stateType": 3, "sideType": 3, "speed": 0.6}},
    {"width": [3], "barriers": 3, "expData": {"rows": 3, "cols": 2, "x": 1, "y": 2}},
    {"width": [3], "mods": ["PreFinish"], "expData": {"state": false}, "accelData": {"state": false}}]})"));
  // A reference into the generator, valid just as long as run lives.
  const race::BlocksMap& map = run.Generator().BlocksMap;
  auto back = race::BlocksMapFromJson(race::BlocksMapToJson(map));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, map);
  EXPECT_FALSE(back->at(0).has_value());
}

TEST(BlockMap, MissingMembersKeepConstructionValues) {
  // An unknown member is skipped without failing the parse, and a member that is absent leaves the
  // field as constructed: barriersState stays 3, not 0.
  auto map = race::BlocksMapFromJson(R"({"0": null, "1": {"name": "X", "unknown": [1, 2]}})");
  ASSERT_TRUE(map);
  const race::BMBlockModel& b = *map->at(1);
  EXPECT_EQ(b.name, "X");
  EXPECT_TRUE(b.barriersNewState);
  EXPECT_EQ(b.barriersState, 3);
  EXPECT_EQ(b.blockerState, 1);
  EXPECT_EQ(b.conesState, 1);
  EXPECT_FALSE(b.coinsSettings.has_value());
}

TEST(BlockMap, TextThatIsNotAMapIsRefused) {
  LogCapture log;
  for (const char* bad : {"", "[]", "{\"0\": 5}", R"({"x": null})", R"({"-1": null})", R"({"01": null})",
                          R"({"1": {"name": 7}})", R"({"1": {"coinsSettings": {}}})", R"({"1": {"coinCols": 1.5}})",
                          R"({"1": {"coinsSettings": [{"position": "0"}]}})", R"({"99999999999": null})"})
    EXPECT_FALSE(race::BlocksMapFromJson(bad)) << bad;
  // There are eleven strings in the list, so each refusal has to log at least one error on
  // average. A string added above calls for a higher count here.
  EXPECT_GE(log.Count(LogLevel::Error), 11u);
  // 5u << 20 is 5,242,880 characters. The text is otherwise a well-formed map, so its length is
  // the reason left for refusing it, which the message check confirms.
  const std::string huge = "{\"0\": null, \"1\": {\"name\": \"" + std::string(5u << 20, 'a') + "\"}}";
  EXPECT_FALSE(race::BlocksMapFromJson(huge));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "too long"));
}

// A map as another client might send it, checked against this client's
// templates before anything is built from it.
TEST(BlockMap, AHostileMapIsRefusedWhole) {
  std::string good;
  {
    // The block ends the master run before any case starts an engine of its own; what outlives it
    // is plain text.
    TrackRun master(TutorialRoot());
    good = race::BlocksMapToJson(master.Generator().BlocksMap);
  }
  using Edit = std::function<void(race::BlocksMap&)>;
  // One spoiled map: edit changes a fresh copy of the good map, and reason is a piece of the error
  // message that has to be logged, so a map refused for a different cause fails the case.
  struct Case {
    const char* what;
    Edit edit;
    const char* reason;
  };
  // Returns a reference, so edits reach the map itself. It needs entry 1 to be filled and to have
  // coins, at least four of them for the case that uses index 3.
  auto coins = [](race::BlocksMap& m) -> std::vector<race::BMCoinModel>& { return *m.at(1)->coinsSettings; };
  const Case cases[] = {
      {"an unknown template", [](auto& m) { m.at(1)->name = "../../Secret(Clone)"; }, "unknown block"},
      {"a template without the copy suffix", [](auto& m) { m.at(2)->name = "BlockCommonCornerA"; }, "unknown block"},
      {"a finish block mid-track", [](auto& m) { m.at(3)->name = "FinishBlockNS"; }, "unknown block"},
      {"a corner as the finish", [](auto& m) { m.at(6)->name = "BlockCommonCornerA(Clone)"; }, "not a finish block"},
      {"entry 0 filled", [](auto& m) { m[0] = race::BMBlockModel{}; }, "entry 0"},
      {"a gap in the keys", [](auto& m) { m.erase(3); }, "keys"},
      {"no finish", [](auto& m) { m = {{0, std::nullopt}}; }, "no finish"},
      {"an empty entry", [](auto& m) { m[2] = std::nullopt; }, "empty entry"},
      {"an exit connector that is not there", [](auto& m) { m.at(2)->currentConnectionPoint = 7; }, "exit connector"},
      {"an entry connector that is not there", [](auto& m) { m.at(1)->nextConnectionPoint = -1; }, "entry connector"},
      {"too many coins", [&](auto& m) { coins(m).resize(65, coins(m)[0]); }, "too many coins"},
      {"no coin columns", [](auto& m) { m.at(1)->coinCols = 0; }, "coin columns"},
      {"a coin group the block lacks", [&](auto& m) { coins(m)[0].spParentName = "9"; }, "spawn point"},
      {"a coin spawn point the block lacks", [&](auto& m) { coins(m)[3].spName = "../X"; }, "spawn point"},
      {"a coin position out of range", [&](auto& m) { coins(m)[1].position = -2; }, "coin position"},
      {"a malformed coin identity", [&](auto& m) { coins(m)[1].guid = "x"; }, "identity"},
      {"a traffic side out of range", [](auto& m) { m.at(2)->trafficCarSide = static_cast<race::TrafficSideType>(5); },
       "traffic side"},
      {"an infinite multiplier", [](auto& m) { m.at(2)->trafficCarSpeedMultiplayer = INFINITY; }, "multiplier"},
      {"a negative multiplier", [](auto& m) { m.at(2)->trafficCarSpeedMultiplayer = -1; }, "multiplier"},
      {"a huge pad offset", [](auto& m) { m.at(2)->bostSettings->x = 1e9f; }, "offset"},
      {"a NaN coin offset", [](auto& m) { m.at(2)->coinPositionSettings->y = NAN; }, "offset"},
      {"an unknown obstacle", [](auto& m) { m.at(1)->obstacleSettings = race::BMObstacleModel{"Evil(Clone)Static", "1", "A", "3f2b8c1e-0d4a-4f6e-9b7a-2c5d8e1f4a60"}; },
       "unknown obstacle"},
      {"an obstacle spawn point the block lacks",
       [](auto& m) { m.at(1)->obstacleSettings = race::BMObstacleModel{"Crate(Clone)Static", "1", "Z", "3f2b8c1e-0d4a-4f6e-9b7a-2c5d8e1f4a60"}; },
       "spawn point"},
  };
  for (const Case& c : cases) {
    // Engine, scene and map are new for each case, so a block left over from one case cannot hide
    // or cause a failure in the next.
    test_support::EngineDriver driver;
    race::content::RegisterRaceContent();
    auto scene = race::content::BuildTrackScene(false);
    // The hooks are set while the generator's object is still inactive, so they are in place
    // before activation and the first frame.
    scene.generator->descriptionSource = [](int) { return std::optional(TutorialRoot()); };
    scene.generator->isMasterClient = [] { return false; };
    scene.generator->GetGameObject()->SetActive(true);
    driver.Frame();
    auto map = race::BlocksMapFromJson(good);
    ASSERT_TRUE(map);
    c.edit(*map);
    // Capturing starts after parsing and editing, so the reason looked for has to come from
    // ReceiveBlocksMap.
    LogCapture log;
    EXPECT_FALSE(scene.generator->ReceiveBlocksMap(*map)) << c.what;
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.reason)) << c.what;
    // Refused whole means no partial track: even a fault in the finish, entry 6, must leave no
    // earlier block laid out.
    EXPECT_FALSE(scene.generator->LaidOut()) << c.what;
    EXPECT_TRUE(scene.generator->LaidOutBlocks.empty()) << c.what;
  }
  // A placed obstacle the templates know passes, and is laid out.
  test_support::EngineDriver driver;
  race::content::RegisterRaceContent();
  auto scene = race::content::BuildTrackScene(false);
  scene.generator->isMasterClient = [] { return false; };
  scene.generator->descriptionSource = [](int) { return std::optional(TutorialRoot()); };
  scene.generator->GetGameObject()->SetActive(true);
  driver.Frame();
  auto map = race::BlocksMapFromJson(good);
  ASSERT_TRUE(map);
  // The same spawn group and template as in the refused cases, but with the existing spawn point
  // A, which shows that it was Z that was refused there.
  map->at(1)->obstacleSettings = race::BMObstacleModel{"Crate(Clone)Static", "1", "A", "3f2b8c1e-0d4a-4f6e-9b7a-2c5d8e1f4a60"};
  ASSERT_TRUE(scene.generator->ReceiveBlocksMap(*map));
  // Entry 0 of the map is empty and lays out no block, so the block of entry 1 is at index 0 here.
  auto* obstacles = scene.generator->LaidOutBlocks[0]->GetComponent<race::ObstacleGenerator>();
  ASSERT_TRUE(obstacles->_curObstacle);
  EXPECT_EQ(obstacles->_curObstacle->Name(), "Crate(Clone)Static");
  EXPECT_TRUE(obstacles->_curObstacle->ActiveInHierarchy());
}

}  // namespace
