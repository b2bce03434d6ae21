// The autopilot's journey against the local game server in this process, on
// the fixed clock: each step it reports is checked against the server's
// database and the game's own state.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/journey.h"
#include "app/local_server_game.h"
#include "core/app_config.h"
#include "composition/start_scene.h"
#include "composition/start_scene_manager.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "game_server/game_server.h"
#include "platform/engine/application.h"
#include "platform/engine/scene_manager.h"
#include "platform/sdk/ads_sdk.h"
#include "race/car_controller.h"
#include "server_api/user_attributes.h"
#include "server_client/trelk_table.h"
#include "services/ad_service.h"
#include "services/car_data.h"
#include "services/chest_slot.h"
#include "ui/menus/garage_menu.h"
#include "services/services_fixture.h"
#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "support/ws_test_server.h"

namespace {

namespace engine = platform::engine;

// Reads one whole number from the server's database (another connection;
// the server keeps its own open).
std::optional<std::int64_t> Query(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    return std::nullopt;
  }
  std::optional<std::int64_t> value;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return value;
}

// Runs one statement on the server's database beside the server's own
// connection, waiting out its write lock.
bool Exec(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  bool ok = sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_busy_timeout(handle, 10000);
    ok = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  sqlite3_close(handle);
  return ok;
}

class JourneyTest : public ::testing::Test, protected test_support::LocalServerGame {
 protected:
  void SetUp() override { StartServer("journey-client-key"); }

  void TearDown() override {
    core::EventController::RemoveSubscriptionsOf(this);
    frames.reset();
    StopAll();
  }

  // One start of the game, as the executable runs it with --autoplay.
  app::JourneyResult Play(const std::function<void(app::JourneyOptions&)>& adjust = {}) {
    frames.reset();
    StartGame();
    EXPECT_TRUE(engine::SceneManager::LoadScene(0));
    frames.emplace(driver->Engine(), &driver->Clock());
    app::JourneyOptions options;
    options.print = [this](const std::string& line) { printed.push_back(line); };
    if (adjust) adjust(options);
    app::Journey journey(options);
    app::JourneyResult result = journey.Run(*frames);
    for (const auto& line : app::Journey::Summary(result)) printed.push_back(line);
    return result;
  }

  // Calls `then` in the frame in which the player's own car crosses the line.
  void OnLocalFinish(std::function<void()> then) {
    core::EventController::AddListener(
        core::EventMessage::PlayerIsFinished, this, [then = std::move(then)](const std::string& name) {
          for (auto* car : engine::Object::FindObjectsOfType<race::CarController>())
            if (car->IsLocalPlayer() && car->GetGameObject()->Name() == name) then();
        });
  }

  std::optional<std::int64_t> Db(const std::string& sql) { return Query(serverData.Path() / "game_server.db", sql); }

  static int Count(const app::JourneyResult& r, const std::string& step) {
    int n = 0;
    for (const auto& s : r.steps) n += s.name == step;
    return n;
  }

  // The server commits on its own thread; the journey has already moved on.
  bool RunUntilServer(const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) driver->Frame();
    return done();
  }

  std::string Printed() const {
    std::string all;
    for (const auto& line : printed) all += line + "\n";
    return all;
  }

  std::vector<std::string> printed;
  std::optional<app::FrameDriver> frames;
};

TEST_F(JourneyTest, AFirstStartRegistersPlaysTheTutorialAndALaterStartLogsInWithTheStoredPair) {
  const app::JourneyResult first = Play();
  ASSERT_TRUE(first.Reached("connected")) << Printed();
  ASSERT_TRUE(first.Reached("registered")) << Printed();
  EXPECT_TRUE(first.newAccount);
  EXPECT_EQ(Db("SELECT COUNT(*) FROM accounts"), 1);
  EXPECT_EQ(Db("SELECT id FROM accounts"), first.userId) << "the player the game names is the stored account";
  EXPECT_EQ(Db("SELECT COUNT(*) FROM credentials WHERE account_id = " + std::to_string(first.userId)), 1);
  ASSERT_TRUE(first.Reached("logged in"));
  EXPECT_GT(Db("SELECT last_login_ts FROM accounts").value_or(0), 0);
  ASSERT_TRUE(first.Reached("tables"));
  ASSERT_TRUE(first.Reached("profile")) << Printed();
  ASSERT_TRUE(first.Reached("preloader"));
  // The first start plays the tutorial race; its finish is on the server.
  ASSERT_TRUE(first.Reached("tutorial race")) << Printed();
  ASSERT_TRUE(first.Reached("race finished")) << Printed();
  EXPECT_NE(Printed().find("(you)"), std::string::npos) << Printed();
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("tutor", 1), 0) << "the tutorial is over for this player";
  // Back in the menu, with the server's profile after the race.
  ASSERT_TRUE(first.Reached("menu")) << Printed();
  EXPECT_NE(test_support::ReadTextFile(gameData.Path() / "analytics.jsonl").find(R"("event":"App ready")"),
            std::string::npos)
      << "the menu after the tutorial reports the game ready";
  EXPECT_TRUE(RunUntilServer([&] { return Db("SELECT tutorial_done FROM accounts") == 1; })) << Printed();
  EXPECT_EQ(Db("SELECT ival FROM attributes WHERE key = 'exp'"), first.exp);
  EXPECT_GT(first.exp, 0) << "the tutorial's experience reached the menu";
  ASSERT_TRUE(first.Reached("start button")) << Printed();
  // The search on the server, races against its bots, each result, and the
  // menu again: every race is counted and its chest kept on the server. The
  // line-up grows with the races won, so the journey races on to a full grid.
  ASSERT_TRUE(first.Reached("results")) << Printed();
  const int menuRaces = Count(first, "results");
  EXPECT_EQ(Count(first, "race finished"), 1 + menuRaces) << Printed();
  EXPECT_EQ(Printed().find("reward=none"), std::string::npos) << "the server's chest shows on the result" << Printed();
  ASSERT_EQ(Count(first, "menu"), 1 + menuRaces) << Printed();
  EXPECT_EQ(Db("SELECT ival FROM attributes WHERE key = 'raceCount'"), menuRaces);
  EXPECT_NE(Printed().find("the countdown is over, 4 cars"), std::string::npos) << "a four-car race" << Printed();
  EXPECT_GE(first.level, 2) << "the race's experience took the player up a level";
  // The won chest reached its slot and was opened from it, its reveal card
  // by card to its summary; the server keeps only the later races' chests.
  ASSERT_TRUE(first.Reached("chest in slot")) << Printed();
  ASSERT_TRUE(first.Reached("chest opened")) << Printed();
  EXPECT_GE(Count(first, "chest summary"), 2) << "the level's chest and the won one" << Printed();
  EXPECT_GE(Count(first, "card"), 2) << Printed();
  ASSERT_TRUE(first.Reached("chest")) << Printed();
  int chestsAfter = 0;
  bool opened = false;
  for (const auto& step : first.steps) {
    opened = opened || step.name == "chest";
    chestsAfter += opened && step.name == "results" && step.detail.find("reward=none") == std::string::npos;
  }
  EXPECT_TRUE(RunUntilServer([&] {
    return Db("SELECT COUNT(*) FROM chests WHERE account_id = " + std::to_string(first.userId)) == chestsAfter;
  })) << Printed();
  // The garage: a part of the player's car fitted for coins and sped up for
  // gems, so the car can race at the next start.
  ASSERT_TRUE(first.Reached("garage upgrade")) << Printed();
  ASSERT_TRUE(first.Reached("garage speed-up")) << Printed();
  EXPECT_TRUE(RunUntilServer([&] {
    return Db("SELECT COUNT(*) FROM car_parts JOIN cars ON cars.id = car_parts.car_id WHERE cars.account_id = " +
              std::to_string(first.userId) + " AND car_parts.state = 2") == 1;
  })) << "one part fitted" << Printed();
  EXPECT_TRUE(first.completed) << Printed();
  EXPECT_TRUE(first.stoppedAt.empty());
  // The game's own state: each slot shows one look, the player's car has
  // its part fitted.
  for (auto* slot : engine::Object::FindObjectsOfType<services::ChestSlot>(true)) {
    if (slot->vip && slot->vip->ActiveSelf()) continue;
    int looks = slot->unavailable->ActiveSelf();
    for (const auto& look : {slot->available, slot->unlocking, slot->ready}) looks += look->ActiveSelf();
    EXPECT_EQ(looks, 1) << slot->GetGameObject()->Name() << ": one look";
  }
  // Every chest the server keeps landed in its slot and shows as a chest
  // there, not as an empty slot.
  const auto kept = Db("SELECT COUNT(*) FROM chests WHERE account_id = " + std::to_string(first.userId));
  auto chestsShown = [] {
    std::int64_t shown = 0;
    for (auto* slot : engine::Object::FindObjectsOfType<services::ChestSlot>(true)) {
      if (slot->vip && slot->vip->ActiveSelf()) continue;
      shown += slot->available->ActiveSelf() || slot->unlocking->ActiveSelf() || slot->ready->ActiveSelf();
    }
    return shown;
  };
  ASSERT_TRUE(kept.has_value());
  EXPECT_GT(*kept, 0) << "the later races' chests";
  EXPECT_TRUE(RunUntilServer([&] { return chestsShown() == *kept; }))
      << chestsShown() << " chests shown, " << *kept << " kept" << Printed();
  auto* garage = engine::Object::FindObjectOfType<ui::menus::GarageMenu>(true);
  ASSERT_NE(garage, nullptr);
  ASSERT_NE(garage->CurrentCar(), nullptr);
  EXPECT_EQ(std::count(garage->CurrentCar()->partStates.begin(), garage->CurrentCar()->partStates.end(), 2), 1);
  // What the game shows at the end is what the server keeps.
  EXPECT_EQ(Db("SELECT ival FROM attributes WHERE key = 'softMoney'"), first.softMoney);
  EXPECT_EQ(Db("SELECT ival FROM attributes WHERE key = 'hardMoney'"), first.hardMoney);
  EXPECT_EQ(Db("SELECT ival FROM attributes WHERE key = 'level'"), first.level);
  EXPECT_GE(first.level, 1);
  EXPECT_EQ(first.completed, first.stoppedAt.empty());
  EXPECT_FALSE(first.why.empty() && !first.completed);
  // Nothing printed carries a secret.
  for (const auto& line : printed) {
    EXPECT_EQ(line.find("journey-client-key"), std::string::npos) << line;
    EXPECT_EQ(line.find("password"), std::string::npos) << line;
  }

  printed.clear();
  // The second start prints the UI as it goes: whole at the first step, then what changed.
  const app::JourneyResult second = Play([](app::JourneyOptions& o) { o.dumpUi = true; });
  ASSERT_TRUE(second.Reached("logged in")) << Printed();
  int startButtonLines = 0, changed = 0;
  bool showroom = false;
  for (const auto& line : printed) {
    startButtonLines += line.find("StartButton [") != std::string::npos;
    changed += line.rfind("~ ", 0) == 0;
    showroom = showroom || line.find("TempScene:Stand/ShowroomCar: ShowroomCar [CarDisplay]") != std::string::npos;
    EXPECT_EQ(line.find("(no picture)"), std::string::npos) << line;
  }
  EXPECT_GT(changed, 0);
  EXPECT_LT(startButtonLines, static_cast<int>(second.steps.size()) / 2) << "not the whole tree at every step";
  EXPECT_TRUE(showroom) << "the showroom's objects";
  EXPECT_FALSE(second.Reached("registered"));
  EXPECT_FALSE(second.newAccount);
  EXPECT_EQ(second.userId, first.userId);
  EXPECT_EQ(Db("SELECT COUNT(*) FROM accounts"), 1) << "no second account";
  EXPECT_TRUE(second.Reached("profile")) << Printed();
  EXPECT_FALSE(second.Reached("tutorial race")) << "the tutorial is played once";
  EXPECT_TRUE(second.Reached("menu")) << Printed();
  // The sped-up car races again and the journey plays to its end.
  EXPECT_TRUE(second.completed) << Printed();
  EXPECT_EQ(Db("SELECT ival FROM attributes WHERE key = 'raceCount'"), menuRaces + Count(second, "results"));
}

// A player who comes back with every chest slot taken: the chest won then
// cannot be kept without paying for it at once. The journey lets it go, as a
// player keeping their gems does, and still plays to its end.
TEST_F(JourneyTest, ALaterStartWithEverySlotTakenLetsTheWonChestGoAndPlaysToItsEnd) {
  const app::JourneyResult first = Play();
  ASSERT_TRUE(first.completed) << Printed();
  const std::string id = std::to_string(first.userId);
  const auto kept = Db("SELECT COUNT(*) FROM chests WHERE account_id = " + id);
  ASSERT_TRUE(kept.has_value());
  for (std::int64_t n = *kept; n < 3; ++n)
    ASSERT_TRUE(Exec(serverData.Path() / "game_server.db",
                     "INSERT INTO chests (account_id, item_id, ord) SELECT " + id +
                         ", 1, COALESCE(MAX(ord), 0) + 1 FROM chests WHERE account_id = " + id));

  printed.clear();
  const app::JourneyResult second = Play();
  EXPECT_TRUE(second.completed) << Printed();
  EXPECT_NE(Printed().find("PopupOpenChestFull (declined)"), std::string::npos) << Printed();
}

// A server that is gone: the journey reports where it stopped and why, and
// ends on its bound rather than hanging.
TEST_F(JourneyTest, WithoutTheServerTheJourneyStopsAtTheConnectionAndSaysWhy) {
  // A port kept bound but never listening: a freed port could be taken by
  // another test's server before the game connects.
  std::string json = server->ClientConfigJson();
  const std::string own = "127.0.0.1:" + std::to_string(server->Port());
  const std::string refusing = "127.0.0.1:" + std::to_string(test_support::WsTestServer::RefusingPort());
  for (std::size_t at; (at = json.find(own)) != std::string::npos;) json.replace(at, own.size(), refusing);
  std::ofstream(config) << json;
  const app::JourneyResult result = Play();
  EXPECT_FALSE(result.Reached("connected"));
  EXPECT_EQ(result.stoppedAt, "connecting");
  EXPECT_FALSE(result.why.empty());
  EXPECT_FALSE(result.completed);
  EXPECT_NE(Printed().find("stopped at connecting"), std::string::npos) << Printed();
}

// The race scene can go on any frame (a room that dies, the game leaving the
// race): the journey keeps nothing of it across frames, and still names the
// player's own finish.
TEST_F(JourneyTest, ARaceSceneThatUnloadsBeforeTheFinishesAreListedLeavesTheJourneyStanding) {
  int unloaded = 0;
  const app::JourneyResult result = Play([&](app::JourneyOptions& options) {
    options.stepSeconds = 10.0;
    OnLocalFinish([&] { unloaded += engine::SceneManager::UnloadSceneAsync("RaceScene") != nullptr; });
  });
  EXPECT_GT(unloaded, 0) << Printed();
  ASSERT_TRUE(result.Reached("race finished")) << Printed();
  for (const auto& step : result.steps) {
    if (step.name == "race finished") {
      EXPECT_NE(step.detail.find("(you)"), std::string::npos) << Printed();
    }
  }
}

// Ctrl-C (or the game quitting) ends the journey before its next frame,
// whatever it is waiting on then.
TEST_F(JourneyTest, AnInterruptionEndsTheJourneyBeforeItsNextFrame) {
  struct Case {
    const char* when;
    bool atLocalFinish;     // else at the printed line holding `line`
    const char* line;
    long framesAfter;       // the frame under way when it came
  };
  const Case cases[] = {
      {"while the others' finishes are awaited", true, "", 1},
      {"while the menu's views settle before the start button", false, "main menu reached", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    core::EventController::RemoveSubscriptionsOf(this);
    StopAll();
    StartServer("journey-client-key");
    printed.clear();
    bool stop = false;
    long stoppedAt = -1;
    auto interrupt = [&] {
      if (stop) return;
      stop = true;
      stoppedAt = frames->Frames();
    };
    const app::JourneyResult result = Play([&](app::JourneyOptions& options) {
      options.interrupted = [&] { return stop; };
      if (c.atLocalFinish) return OnLocalFinish(interrupt);
      options.print = [&, print = options.print](const std::string& line) {
        print(line);
        if (line.find(c.line) != std::string::npos) interrupt();
      };
    });
    ASSERT_GE(stoppedAt, 0) << Printed();
    EXPECT_LE(frames->Frames(), stoppedAt + c.framesAfter) << Printed();
    EXPECT_EQ(result.why, "interrupted") << Printed();
    EXPECT_FALSE(result.completed);
  }
}

TEST(JourneyListeners, AJourneysEndTakesItsBusListenersAlong) {
  using core::EventMessage;
  test_support::EngineDriver driver;
  const std::string_view counted[] = {
      EventMessage::OnTrelkConnected,  EventMessage::OnAuthorized,     EventMessage::OnTablesLoaded,
      EventMessage::OnDataHasLoaded,   EventMessage::OnGameConnectionFailed, EventMessage::OnMainSceneLoaded,
      EventMessage::OnUpdateUserInfo,  EventMessage::OnUpdateCarInfo,  EventMessage::OnUpdateChestInfo,
      EventMessage::OnRaceMatchmakingAddFailed, EventMessage::GameStateChange, EventMessage::OnGameFinish,
      EventMessage::PlayerIsFinished,
  };
  std::vector<std::size_t> before;
  for (std::string_view event : counted) before.push_back(core::EventController::ListenerCount(event));
  {
    app::Journey journey(app::JourneyOptions{});
    for (std::size_t i = 0; i < std::size(counted); ++i)
      EXPECT_EQ(core::EventController::ListenerCount(counted[i]), before[i] + 1) << counted[i];
  }
  // Its counts lived in the journey: nothing may still point at them.
  for (std::size_t i = 0; i < std::size(counted); ++i)
    EXPECT_EQ(core::EventController::ListenerCount(counted[i]), before[i]) << counted[i];
  core::EventController::Invoke(EventMessage::OnTrelkConnected);
  core::EventController::Invoke(EventMessage::PlayerIsFinished, std::string("Ann"));
}

}  // namespace
