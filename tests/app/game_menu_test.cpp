// The game's menu as the executable builds it, against the scripted game
// server: the leaderboards it keeps, a change of player under it, and the
// search screen's way back, tapped through the hit test.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/scripted_server_game.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "core/wall_clock.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "services/leaderboard_manager.h"
#include "services/leaderboard_result_handler.h"
#include "services/matchmaking_service.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/level_progress_controller.h"
#include "ui/menus/menu_context.h"
#include "ui/menus/temp_scene.h"
#include "ui/menus/ui_nodes.h"
#include "ui/popups/popup_notices.h"

namespace {

namespace engine = platform::engine;
using core::EventMessage;
using core::PlayerPrefsHelper;

constexpr std::int64_t kNow = 1'800'000'000;

class GameMenuTest : public test_support::ScriptedServerGame {
 protected:
  void SetUp() override {
    ScriptedServerGame::SetUp();
    core::WallClock::Set([] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); });
  }
  void TearDown() override {
    ScriptedServerGame::TearDown();
    core::WallClock::Set(nullptr);
  }

  // Up to the menu over the showroom, as a player who has done the tutorial.
  void BootToMenu() {
    Boot(0, true);
    ASSERT_TRUE(RunUntil([] {
      return engine::SceneManager::GetActiveScene().Name() == "TempScene" &&
             !engine::SceneManager::IsSceneLoaded("Main");
    })) << "the menu over the showroom";
  }
  void Tap(std::string_view node) { menu_test::TapNode(*driver, node); }
  int Requests(const std::string& key, const std::function<bool(const server_client::TrelkObject&)>& which) const {
    int n = 0;
    for (const auto& r : script.Requests(key)) n += r && which(*r);
    return n;
  }
};

bool Previous(const server_client::TrelkObject& r) { return r.SafeGetValue<bool>("getPrev", false); }
bool Current(const server_client::TrelkObject& r) { return !r.ContainsKey("getPrev"); }

// The boards at start, the player's places in the settings for analytics,
// and a finished run's place announced once, a restart of the game included.
TEST_F(GameMenuTest, TheLeaderboardsAreAskedAtStartAndAFinishedRunIsAnnouncedOnce) {
  script.Handle("leaderboard.get", [](const server_client::TrelkObject& in) {
    const std::string board = in.SafeGetString("boardID", "");
    const bool previous = in.SafeGetValue<bool>("getPrev", false);
    // Place 3 in last week's run; 4th now. The other boards saw nothing of the player.
    const bool week = board == "exp_7days";
    const std::string self = previous ? (week ? R"({"id":501,"place":3,"score":120.0})" : R"({"id":501,"place":0,"score":0})")
                                      : R"({"id":501,"place":4,"score":250.7})";
    return std::pair<std::string, std::string>{
        "ok", R"({"boardID":")" + board + R"(","list":[],"self":)" + self + R"(,"timeLeft":1000,"endTS":)" +
                  std::to_string(previous ? kNow - 10 : kNow + 1000) + R"(,"period":)" + (previous ? "41" : "42") +
                  "}"};
  });
  engine::LogCapture log;
  auto announced = [&] {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.text.find("Показываем попап") != std::string::npos;
    return n;
  };
  BootToMenu();
  ASSERT_TRUE(RunUntil([&] { return Requests("leaderboard.get", Previous) == 3; }));
  EXPECT_EQ(Requests("leaderboard.get", Current), 3);
  ASSERT_TRUE(RunUntil([] { return PlayerPrefsHelper::GetInt("topPlace90", 0) == 4; }));
  for (const char* days : {"7", "30", "90"}) {
    EXPECT_EQ(PlayerPrefsHelper::GetInt(std::string("topPlace") + days, 0), 4) << days;
    EXPECT_EQ(PlayerPrefsHelper::GetInt(std::string("topScore") + days, 0), 250) << days;
  }
  EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_7daysendTs", 0), kNow + 1000 + 60);
  ASSERT_TRUE(RunUntil([&] { return announced() == 1; }));
  EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_7daysshown", 0), 41);
  ASSERT_TRUE(RunUntil([] { return engine::Object::FindObjectOfType<ui::popups::PopupTournamentResult>(); }));
  auto* popup = engine::Object::FindObjectOfType<ui::popups::PopupTournamentResult>();
  ASSERT_TRUE(popup->placeText);
  EXPECT_EQ(popup->placeText->Text(), "3");
  driver->RunFor(3.0);
  EXPECT_EQ(announced(), 1) << "one of the three boards had a place";
  Stop();

  // The next run of the game asks again and hears the same finished run.
  BootToMenu();
  ASSERT_TRUE(RunUntil([&] { return Requests("leaderboard.get", Previous) == 6; }));
  driver->RunFor(3.0);
  EXPECT_EQ(announced(), 1) << "announced once";
  EXPECT_EQ(engine::Object::FindObjectOfType<ui::popups::PopupTournamentResult>(), nullptr);
}

// Another account logs in under the open menu (a social login that switched
// accounts, say): the prize track takes its experience as it stands instead
// of stepping through the prizes from the last account's.
TEST_F(GameMenuTest, AChangeOfPlayerJumpsThePrizeTrackToTheNewAccount) {
  BootToMenu();
  auto* track = ui::menus::LevelProgressController::Instance();
  ASSERT_TRUE(RunUntil([&] { return track->constructed; }));
  ASSERT_EQ(track->tempExp, 0);

  script.Handle("user.login", [](const server_client::TrelkObject&) {
    return std::pair<std::string, std::string>{"ok", R"({"id":502,"name":"Other","connectionID":"conn-other"})"};
  });
  script.Set("attr.getAll", "ok", R"({"data":[{"key":"level","val":4},{"key":"exp","val":900}]})");
  script.peer.Server().DropAll();
  ASSERT_TRUE(RunUntil([] { return PlayerPrefsHelper::GetString("id", "") == "502"; }));
  ASSERT_TRUE(RunUntil([] {
    auto* main = core::MainController::Instance();
    return main->HasAllAttrs() && main->AllAttrs()->exp() == 900;
  }));
  ASSERT_TRUE(RunUntil([&] { return track->tempExp == 900; })) << "the track jumps";
  EXPECT_FALSE(track->userChanged);
  EXPECT_FALSE(track->RunActive()) << "no prize run for the other account's experience";
}

// The menu and its showroom are built with one context: every part that takes
// it holds the same one, it knows the parts the others call, and it reads the
// game's own sources.
TEST_F(GameMenuTest, TheMenusPartsShareOneContextWithTheGamesSources) {
  BootToMenu();
  auto* track = ui::menus::LevelProgressController::Instance();
  ASSERT_TRUE(RunUntil([&] { return track->constructed; }));
  const std::shared_ptr<ui::menus::MenuContext> context = track->MenuContextPtr();
  engine::GameObject* root = menu_test::FindNode("MainMenu");
  ASSERT_NE(root, nullptr);
  const auto users = root->GetComponentsInChildren<ui::menus::WithMenuContext>(true);
  EXPECT_GE(users.size(), 5u);
  for (ui::menus::WithMenuContext* user : users) EXPECT_EQ(user->MenuContextPtr(), context);
  ASSERT_NE(ui::menus::TempSceneManager::Instance(), nullptr);
  EXPECT_EQ(ui::menus::TempSceneManager::Instance()->MenuContextPtr(), context) << "the showroom's";
  EXPECT_EQ(ui::menus::AvatarManager::Instance()->MenuContextPtr(), context) << "the avatars'";

  EXPECT_EQ(context->track.Get(), track);
  for (bool alive : {context->scene.logic.IsAlive(), context->scene.bottom.IsAlive(), context->profile.IsAlive(),
                     context->leaderboard.IsAlive(), context->leaderboardTop.IsAlive(), context->boards.IsAlive(),
                     context->matchmaking.IsAlive(), context->stand.IsAlive(), context->showroomCar.IsAlive()})
    EXPECT_TRUE(alive);
  EXPECT_TRUE(context->boards->resultHandler.IsAlive()) << "the boards announce through their own handler";
  EXPECT_TRUE(context->TablesLoaded());
  EXPECT_TRUE(context->Connected());
  EXPECT_FALSE(context->ExperienceRows().empty()) << "the shipped tables";
  EXPECT_EQ(std::to_string(context->sources.selfId()), PlayerPrefsHelper::GetString("id", ""));
}

// The player starts a search and goes back before a room is found: the
// search is over, so a lost connection afterwards is no failed search.
TEST_F(GameMenuTest, TheSearchScreensBackButtonEndsTheSearch) {
  script.Set("attr.getAll", "ok", R"({"data":[{"key":"level","val":1},{"key":"energy","val":5}]})");
  script.Set("action.run/car.get", "ok",
             R"({"actionID":"car.get","blueprints":[],"materials":[],"cars":[{"id":901,"itemID":11,"grade":1,)"
             R"("parts":[]}]})");
  BootToMenu();
  ASSERT_TRUE(RunUntil([] { return menu_test::FindNode("StartButton") &&
                                   menu_test::FindNode("StartButton")->ActiveInHierarchy(); }));
  Tap("StartButton");
  ASSERT_TRUE(RunUntil([&] { return script.Count("matchmaking.add") == 1; }));
  ASSERT_TRUE(RunUntil([] { return platform::ui::View::IsViewVisible("Vireka", "MatchMaking"); }));
  driver->RunFor(1.0);
  Tap("BackButton");
  ASSERT_TRUE(RunUntil([&] { return script.Count("matchmaking.remove") == 1; }));
  script.peer.Server().DropAll();
  ASSERT_TRUE(RunUntil([&] { return Bus(EventMessage::OnTrelkConnected) >= 2; }));
  driver->RunFor(1.0);
  const std::string file = AnalyticsFile();
  EXPECT_NE(file.find(R"("reason":"userBreak")"), std::string::npos) << "the search was given up";
  EXPECT_EQ(file.find(R"("reason":"connectionFailed")"), std::string::npos) << "and is over";
}

}  // namespace
