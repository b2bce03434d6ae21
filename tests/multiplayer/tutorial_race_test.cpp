// The tutorial race offline, from its loader to the finish, against its two
// opponents; and the track hand-over's chunking rules.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/app_config.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "core/restarter.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "multiplayer/game_rooms.h"
#include "multiplayer/tutorial_race_loader.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/realtime/realtime_client.h"
#include "multiplayer/norvan_event_controller.h"
#include "multiplayer/race_runner.h"
#include "multiplayer/track_info_part.h"
#include "race/block_map.h"
#include "race/block_map_validator.h"
#include "race/content/race_content.h"
#include "race/content/tutorial_track.h"
#include "race/guid.h"
#include "race/level_generator.h"
#include "race/track_data.h"
#include "support/engine_driver.h"

namespace {

using multiplayer::NorvanEventController;
using multiplayer::TrackInfoPart;

TEST(TutorialRace, RunsOfflineFromTheLoaderToThePlayersFinish) {
  test_support::EngineDriver driver;
  multiplayer::RaceRunOptions options;
  options.tutorial = true;
  // The callback steps the engine by one frame, so the race runs on the driver's clock and not in
  // real time.
  multiplayer::RaceRunOutcome outcome = multiplayer::RunHeadlessRace(options, [&] { driver.Frame(); });
  ASSERT_TRUE(outcome.started);
  ASSERT_EQ(outcome.racers.size(), 3u) << multiplayer::FormatOutcome(outcome);
  // The front entry has to be the local player in first place, not just some racer.
  const auto& first = outcome.racers.front();
  EXPECT_TRUE(first.local);
  EXPECT_EQ(first.place, 1);
  EXPECT_GT(first.seconds, 5.0);
  EXPECT_EQ(first.falls, 0);
  int opponents = 0;
  for (const auto& r : outcome.racers)
    if (r.name == "Bot1" || r.name == "Bot2") ++opponents;
  EXPECT_EQ(opponents, 2);
  // The tutorial is done once its race is.
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("tutor", 1), 0);
  // The event bus outlives the test, so listeners left by the race are removed here.
  core::EventController::RemoveAll();
}

// The remote switches change the hints: the single-tap hint takes no tap but
// its own, and the opponents race along. The player's finger alone (taps on
// the road and on the hints) drives the whole tutorial without a fall.
TEST(TutorialRace, TheFingerAloneDrivesItUnderEveryRemoteSwitch) {
  struct Case {
    bool autotap, opponents;
  };
  // Covers all four combinations of the two switches, each with a fresh engine and fresh counters.
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::string("autotap ") + (c.autotap ? "on" : "off") + ", opponents " + (c.opponents ? "on" : "off"));
    // The switches are static, so the reset has to come before the two assignments; after them it
    // would wipe the values under test.
    core::AppConfig::ResetProcessState();
    core::AppConfig::tutorialAutotap = c.autotap;
    core::AppConfig::tutorialOpponents = c.opponents;
    test_support::EngineDriver driver;
    int timeStops = 0, hintTaps = 0, userTaps = 0;
    // An empty type: only the object's address matters, as the owner key for the three listeners.
    struct Counter {
    } counter;
    core::EventController::AddListener(core::EventMessage::TimeStop, &counter, [&] { ++timeStops; });
    core::EventController::AddListener(core::EventMessage::OnTutorTapOnce, &counter, [&] { ++hintTaps; });
    core::EventController::AddListener(core::EventMessage::UserTap, &counter, [&] { ++userTaps; });
    multiplayer::RaceRunOptions options;
    options.tutorial = true;
    // Limits the race to 120 seconds, so a tutorial stuck at a hint ends in failed checks instead
    // of running on.
    options.maxSeconds = 120.0;
    multiplayer::RaceRunOutcome outcome = multiplayer::RunHeadlessRace(options, [&] { driver.Frame(); });
    ASSERT_TRUE(outcome.started);
    // Guards the front() call below. The number of racers is not checked here, since one switch
    // changes the opponents.
    ASSERT_FALSE(outcome.racers.empty());
    const auto& first = outcome.racers.front();
    EXPECT_TRUE(first.local) << multiplayer::FormatOutcome(outcome);
    EXPECT_EQ(first.place, 1) << multiplayer::FormatOutcome(outcome);
    EXPECT_EQ(first.falls, 0) << multiplayer::FormatOutcome(outcome);
    EXPECT_EQ(timeStops, 4) << "a hint at every corner";
    EXPECT_GE(userTaps, timeStops) << "a drift at every hint";
    // With autotap off the count of hint taps is left unchecked; only the stops and user taps are
    // compared.
    if (c.autotap) {
      EXPECT_GE(hintTaps, 2) << "the two single-tap hints were tapped on themselves";
    }
    // The listeners hold references to this round's counters, so they must go before the counters
    // leave scope.
    core::EventController::RemoveAll();
  }
  // The last round leaves both switches on; this keeps them from reaching later tests in the
  // process.
  core::AppConfig::ResetProcessState();
}

// Stands in for the popup layer. It keeps the whole data, including the button's callback, so that
// the test can press the button itself, and answers OK as if the popup had been shown.
struct RecordingCaster final : ui::popups::IDisconnectPopupCaster {
  std::vector<ui::popups::DisconnectPopupData> casts;
  ui::popups::ErrorType CastDisconnectPopup(const ui::popups::DisconnectPopupData& data, float) override {
    casts.push_back(data);
    return ui::popups::ErrorType::OK;
  }
};

// The tutorial's loader as the game registers it, on the game's room client,
// when the room service refuses every room it asks for (here: a name too
// long for it): ten tries, then the matchmaking popup, whose button starts
// the game over; no race.
TEST(TutorialRace, ARoomRefusedOnEveryTryEndsInTheMatchmakingPopupAndASoftRestart) {
  namespace en = platform::engine;
  test_support::EngineDriver driver;
  RecordingCaster caster;
  // Current() is process-wide and now points at a local object, so it is set back to null before
  // the test ends.
  ui::popups::IDisconnectPopupCaster::Current() = &caster;
  // Marks the tutorial as still to be done; a finished tutorial race sets this to 0.
  core::PlayerPrefsHelper::SetInt("tutor", 1);
  multiplayer::GameRooms::RegisterScenes();
  // Heard before the loader hears it: its room gets a name the service refuses.
  en::ScopedConnection rename = multiplayer::GameRooms::Client()->Events().ConnectedToMaster.Connect([] {
    // The connection event can fire while no loader exists; then there is nothing to rename.
    if (auto* loader = en::Object::FindObjectOfType<multiplayer::TutorialRaceLoader>())
      loader->roomName = std::string(300, 'x');
  });
  // Starts capturing before the scene loads, so the restart warning checked at the end is
  // recorded.
  en::LogCapture log;
  en::SceneManager::LoadScene("TutorialRaceLoader");
  // Stops at the first popup, or after 120 frames, where the size check below reports the failure.
  for (int i = 0; i < 120 && caster.casts.empty(); ++i) driver.Frame();
  ASSERT_EQ(caster.casts.size(), 1u);
  EXPECT_EQ(caster.casts[0]._disconnectTitle, ui::popups::DisonnectTitle::MMERROR);
  auto* loader = en::Object::FindObjectOfType<multiplayer::TutorialRaceLoader>();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->roomTries, multiplayer::TutorialRaceLoader::MAX_ROOM_TRIES);
  // Another 30 frames give a loader that kept retrying the time to show a second popup or load the
  // race.
  driver.Frames(30);
  EXPECT_EQ(caster.casts.size(), 1u) << "given up once";
  EXPECT_FALSE(en::SceneManager::IsSceneLoaded("RaceScene"));

  // Calls what the popup's button would call; the logged warning is the sign that the restart was
  // asked for.
  caster.casts[0].btCallback();
  EXPECT_TRUE(log.Contains(en::LogLevel::Warning, "Soft restart..."));
  ui::popups::IDisconnectPopupCaster::Current() = nullptr;
  // The restart leaves process-wide state behind, which is reset along with the event bus for the
  // tests that follow.
  core::Restarter::ResetProcessState();
  core::EventController::RemoveAll();
}

TEST(TrackHandOver, SplitsIntoEqualPiecesWithAShorterLast) {
  // Seven characters in threes give 3 + 3 + 1. An exact multiple must not add an empty last piece,
  // and text shorter than the limit stays whole.
  EXPECT_EQ(NorvanEventController::SplitString("abcdefg", 3), (std::vector<std::string>{"abc", "def", "g"}));
  EXPECT_EQ(NorvanEventController::SplitString("abcdef", 3), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(NorvanEventController::SplitString("ab", 3), (std::vector<std::string>{"ab"}));
}

TEST(TrackHandOver, ChunkTextKeepsItsKeyOrderAndRefusesBadIndices) {
  // The text is compared as a whole, so the key order and the escaped quote are both fixed by this
  // line.
  EXPECT_EQ(TrackInfoPart(2, 1, "x\"y").ToJson(), R"({"partsCount":2,"currentPartInd":1,"trackString":"x\"y"})");
  // Indices count from zero: with three parts, 2 is the last valid one.
  auto back = TrackInfoPart::FromJson(TrackInfoPart(3, 2, "abc").ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->partsCount, 3);
  EXPECT_EQ(back->currentPartInd, 2);
  EXPECT_EQ(back->trackString, "abc");
  // Refused in turn: an index equal to the count, a negative index, a count of zero, a count given
  // as text, a missing track string, an array, and text that is not JSON.
  const char* refused[] = {
      R"({"partsCount":2,"currentPartInd":2,"trackString":""})",
      R"({"partsCount":2,"currentPartInd":-1,"trackString":""})",
      R"({"partsCount":0,"currentPartInd":0,"trackString":""})",
      R"({"partsCount":"2","currentPartInd":0,"trackString":""})",
      R"({"partsCount":2,"currentPartInd":0})",
      R"([1,2,3])",
      "not json",
  };
  for (const char* text : refused) EXPECT_FALSE(TrackInfoPart::FromJson(text)) << text;
}

// The largest map the block-map check lets through still goes over in no
// more chunks than a receiver takes.
TEST(TrackHandOver, TheLargestMapEveryClientAcceptsFitsTheChunkLimit) {
  using race::BlockMapValidator;
  test_support::EngineDriver driver;
  race::content::RegisterRaceContent();
  race::content::TrackScene scene = race::content::BuildTrackScene(false);
  // Key 0 holds an entry without a block; the real blocks start at 1.
  race::BlocksMap map{{0, std::nullopt}};
  // Just inside the allowed range, and not a round number, so it also takes more digits in the
  // JSON text.
  const float offset = -BlockMapValidator::kMaxOffset + 1e-5f;
  // The map's coin budget is shared by all blocks: early blocks fill up to their own limit, and
  // later ones get what is left, possibly an empty list.
  int coinsLeft = BlockMapValidator::kMaxCoinsPerMap;
  for (int i = 1; i <= BlockMapValidator::kMaxBlocks; ++i) {
    race::BMBlockModel b;
    b.name = "BlockCommonCornerA(Clone)";
    b.currentConnectionPoint = b.nextConnectionPoint = 2;
    // Each obstacle and coin gets its own new guid, so the text has the length that real
    // identifiers give it.
    b.obstacleSettings = race::BMObstacleModel{"Crate(Clone)Static", "1", "A", race::NewGuid()};
    b.bostSettings = b.coinPositionSettings = race::TrackObjectData{true, offset, offset, 64, 64};
    b.coinsSettings.emplace();
    for (int c = 0; c < BlockMapValidator::kMaxCoinsPerBlock && coinsLeft > 0; ++c, --coinsLeft)
      b.coinsSettings->push_back({2 * c, "1", "L", race::NewGuid()});
    b.coinCols = BlockMapValidator::kMaxCoinsPerBlock;
    b.trafficCarState = true;
    // A hair under the limit, for the same reason as the offsets: accepted, but long when written
    // out.
    b.trafficCarSpeedMultiplayer = BlockMapValidator::kMaxTrafficMultiplier - 1e-6f;
    map[i] = b;
  }
  race::BMBlockModel finish;
  finish.name = "FinishBlockNS";
  finish.currentConnectionPoint = 2;
  finish.nextConnectionPoint = 1;
  // The finish comes after the full number of ordinary blocks, so the map holds one block more
  // than kMaxBlocks.
  map[BlockMapValidator::kMaxBlocks + 1] = finish;
  // An empty string means accepted. Without this check the size below could belong to a map that
  // clients would refuse anyway.
  ASSERT_EQ(BlockMapValidator::Check(map, scene.generator->Catalog()), "");

  const std::string text = race::BlocksMapToJson(map);
  // Counts two units per character plus four: 1,000 characters measure 2,004. Rounding up then
  // makes a partly filled chunk count as a whole one.
  const double measure = 2.0 * static_cast<double>(text.size()) + 4.0;
  const int parts = static_cast<int>(std::ceil(measure / NorvanEventController::STRING_CHUNK_LIMIT));
  EXPECT_LE(parts, NorvanEventController::MAX_TRACK_PARTS) << text.size() << " characters";
  // The text must also parse back, so the size measured is that of a usable map.
  EXPECT_TRUE(race::BlocksMapFromJson(text));
}

}  // namespace

namespace {

// A race of the player and three bots in an offline room, from the scene
// load to every finish and its report to the game server.
TEST(OfflineRace, FourCarsFinishAndEachFinishIsReportedOnce) {
  test_support::EngineDriver driver;
  multiplayer::RaceRunOptions options;
  options.tutorial = false;
  options.trackId = 1;
  options.bots = 3;
  // Parsing gives an optional, so the assert has to come before it is dereferenced for the room's
  // description.
  auto data = race::ParseLevelGenerationData(race::content::kTutorialTrackJson);
  ASSERT_TRUE(data);
  options.description = race::LevelGenerationRoot{{*data}};
  multiplayer::RaceRunOutcome outcome = multiplayer::RunHeadlessRace(options, [&] { driver.Frame(); });
  ASSERT_TRUE(outcome.started);
  // The player and the three bots.
  ASSERT_EQ(outcome.racers.size(), 4u) << multiplayer::FormatOutcome(outcome);
  int places = 0;
  // A place above zero marks a racer that finished; one without a place would leave the sum below
  // four.
  for (const auto& r : outcome.racers) places += r.place > 0 ? 1 : 0;
  EXPECT_EQ(places, 4) << multiplayer::FormatOutcome(outcome);
  ASSERT_EQ(outcome.reports.size(), 4u) << "one report per finish, the bots' by the master";
  int own = 0;
  // Target 0 is the reporter's own finish, and other targets are bots, which carry no points. With
  // four reports in all, one own finish leaves three for the bots.
  for (const auto& [target, ms, points] : outcome.reports) {
    EXPECT_GT(ms, 5000);
    if (target == 0) ++own;
    else EXPECT_EQ(points, 0) << "bot " << target;
  }
  EXPECT_EQ(own, 1);
  core::EventController::RemoveAll();
}

TEST(OfflineRace, AnsweredFinishesEndOnTheShownPersonalResult) {
  test_support::EngineDriver driver;
  multiplayer::RaceRunOptions options;
  options.tutorial = false;
  options.trackId = 1;
  options.bots = 3;
  // Asks the runner for a text dump of the UI, which the checks below search.
  options.dumpUi = true;
  auto data = race::ParseLevelGenerationData(race::content::kTutorialTrackJson);
  ASSERT_TRUE(data);
  options.description = race::LevelGenerationRoot{{*data}};
  multiplayer::RaceRunOutcome outcome = multiplayer::RunHeadlessRace(options, [&] { driver.Frame(); });
  ASSERT_TRUE(outcome.started);
  // The later searches start from this position, so matching text in an earlier view does not
  // count. The assert keeps them from starting at npos, where nothing can be found.
  const auto personal = outcome.uiDump.find("view=Vireka/ResultsPersonal state=visible");
  ASSERT_NE(personal, std::string::npos) << outcome.uiDump;
  EXPECT_NE(outcome.uiDump.find("reward=none", personal), std::string::npos) << "chest 0 is no reward";
  EXPECT_NE(outcome.uiDump.find("Place [Label]", personal), std::string::npos) << outcome.uiDump;
  core::EventController::RemoveAll();
}

}  // namespace
