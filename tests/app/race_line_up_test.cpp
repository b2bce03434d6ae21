// The game's race against the local game server's bots: from the start
// button through the server's room to the cars on the grid and the traffic,
// and a four-car race to its results. The line-up is
// cut by the player's wins (two racers with none, three with one, four
// after that), so the server's four places give a full grid only then.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/journey.h"
#include "app/local_server_game.h"
#include "core/app_config.h"
#include "composition/start_scene_manager.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "game_server/game_server.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/transform.h"
#include "platform/net/net_activity.h"
#include "platform/sdk/ads_sdk.h"
#include "multiplayer/race_runner.h"
#include "platform/engine/input.h"
#include "race/car_controller.h"
#include "race/game_presenter.h"
#include "race/game_view.h"
#include "race/level_generator.h"
#include "race/ui_result_personal.h"
#include "race/traffic_car_controller.h"
#include "server_api/user_attributes.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_table.h"
#include "services/ad_service.h"
#include "services/services_fixture.h"
#include "support/design_tables_fixture.h"
#include "support/engine_driver.h"
#include "ui/menus/ui_nodes.h"
#include "platform/engine/log.h"
#include "services/car_data.h"

namespace {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;

// A fresh local game server and game data folder, and the game started on
// them up to the menu.
class RaceLineUpTest : public ::testing::TestWithParam<std::pair<int, std::size_t>>,
                       protected test_support::LocalServerGame {
 protected:
  void SetUp() override {
    StartServer("line-up-client-key", [](game_server::ServerSettings& settings) {
      settings.matchWaitSeconds = 0;  // bots fill the room at once
    });
  }
  void TearDown() override {
    EventController::RemoveSubscriptionsOf(this);
    frames.reset();
    StopAll();
  }

  // The game as the executable starts it, past its tutorial, up to the menu
  // with the server's profile.
  void BootToMenu() {
    StartGame();
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    EventController::AddListener(EventMessage::GameStateChange, this, [this](bool started) {
      if (started) raceStarted = true;
    });
    ASSERT_TRUE(engine::SceneManager::LoadScene(0));
    frames.emplace(driver->Engine(), &driver->Clock());
    ASSERT_TRUE(RunUntil([] {
      auto* main = core::MainController::Instance();
      return main && main->HasAllAttrs() && engine::SceneManager::IsSceneLoaded("TempScene");
    })) << "the menu with the profile";
  }

  // The player's wins as the server keeps them, read again by the game.
  void SetWins(int wins) {
    auto* auth = server_client::TrelkAuthCommunicator::Current();
    ASSERT_NE(auth, nullptr);
    const std::int64_t account = auth->UserID();
    server->WithLogic([&](game_server::GameLogic& logic) {
      logic.Store().SetAttribute(account, "raceVictory", std::int64_t{wins});
      return std::vector<game_server::Outgoing>{};
    });
    core::MainController::Instance()->GetAllUserAttrs(false);
    ASSERT_TRUE(RunUntil([&] { return core::MainController::Instance()->AllAttrs()->raceVictory() == wins; }));
  }

  // The server forms the room on its own clock (its wait for more players):
  // until the race comes, engine time keeps to real time, as the journey's does.
  bool RunUntilRaceLoaded() {
    platform::net::NetActivityScope searching;
    return RunUntil([&] { return raceStarted && engine::SceneManager::IsSceneLoaded("RaceScene"); });
  }

  bool RunUntil(const std::function<bool()>& done, int maxFrames = 60 * 120) {
    for (int i = 0; i < maxFrames && !done(); ++i) frames->Frame();
    return done();
  }

  static std::vector<race::CarController*> Cars() {
    return engine::Object::FindObjectsOfType<race::CarController>();
  }

  std::optional<app::FrameDriver> frames;
  bool raceStarted = false;
};

TEST_P(RaceLineUpTest, TheServersThreeBotsRaceAsTheWinsAllow) {
  {
    struct {
      int wins;
      std::size_t cars;
    } c{GetParam().first, GetParam().second};
    BootToMenu();
    SetWins(c.wins);
    raceStarted = false;
    EventController::Invoke(EventMessage::StartMatchmakingClick);
    ASSERT_TRUE(RunUntilRaceLoaded());
    ASSERT_TRUE(RunUntil([&] { return Cars().size() >= c.cars; }, 120));

    auto* game = core::GameController::Instance();
    ASSERT_NE(game, nullptr);
    auto lineUp = game->MatchmakingUsersData();
    ASSERT_NE(lineUp, nullptr);
    EXPECT_EQ(lineUp->botsCount, 3) << "the server's room has the player and three bots";
    EXPECT_EQ(lineUp->users.size(), c.cars);

    // Settled: no more cars come later.
    for (int i = 0; i < 60; ++i) frames->Frame();
    const auto cars = Cars();
    ASSERT_EQ(cars.size(), c.cars);
    std::set<int> ids;
    int local = 0;
    for (auto* car : cars) {
      engine::GameObject* go = car->GetGameObject();
      if (go->CompareTag("LocalPlayer")) {
        ++local;
        EXPECT_EQ(car->TrelkPlayerId, server_client::TrelkAuthCommunicator::Current()->UserID());
      } else {
        EXPECT_TRUE(go->CompareTag("Bot")) << go->Name();
        ids.insert(car->TrelkPlayerId);
      }
    }
    EXPECT_EQ(local, 1);
    std::set<int> expected;
    for (int k = 1; k < static_cast<int>(c.cars); ++k) expected.insert(-k);
    EXPECT_EQ(ids, expected) << "bots -1, -2, -3 in line-up order";
    // And the road's traffic.
    EXPECT_TRUE(RunUntil([] { return !engine::Object::FindObjectsOfType<race::TrafficCarController>().empty(); },
                         60 * 20));
  }
}

// Four cars to the finish against the server: every racer's result comes back
// from it, and the player's chest with it.
TEST_F(RaceLineUpTest, AFourCarRaceEndsWithEveryResultAndThePlayersChest) {
  BootToMenu();
  SetWins(2);
  EventController::Invoke(EventMessage::StartMatchmakingClick);
  ASSERT_TRUE(RunUntilRaceLoaded());
  ASSERT_TRUE(RunUntil([] { return Cars().size() == 4; }, 120));

  // The player drives as a person would: taps on the road in the drift window.
  race::CarController* local = nullptr;
  for (auto* car : Cars())
    if (car->IsLocalPlayer()) local = car;
  ASSERT_NE(local, nullptr);
  multiplayer::Autopilot pilot(engine::Object::FindObjectOfType<race::LevelGenerator>(), local);
  multiplayer::RaceFinger finger;
  engine::WeakRef<race::CarController> own(local);
  ASSERT_TRUE(RunUntil(
      [&] {
        if (!own) return true;
        const auto touch = finger.Next(&pilot, engine::Object::FindObjectOfType<race::GamePresenter>());
        engine::Input::FeedPointerPosition(touch.at);
        engine::Input::FeedPointer(0, touch.down);
        return own->CarHasFinished();
      },
      60 * 300));
  ASSERT_TRUE(own) << "the race scene stayed";
  engine::Input::FeedPointer(0, false);

  auto* view = engine::Object::FindObjectOfType<race::GameView>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(RunUntil([&] { return view->raceResults.size() == 4 && view->resultApplied; }, 60 * 120))
      << view->raceResults.size() << " results";
  std::set<int> ids, places;
  for (const auto& r : view->raceResults) {
    ids.insert(r.id);
    places.insert(r.place);
  }
  const int me = server_client::TrelkAuthCommunicator::Current()->UserID();
  EXPECT_EQ(ids, (std::set<int>{-3, -2, -1, me}));
  EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4}));
  // A win counts on the server, where the next line-up is sized from it.
  int myPlace = 0;
  for (const auto& r : view->raceResults)
    if (r.id == me) myPlace = r.place;
  const std::int64_t wonRaces = myPlace == 1 ? 3 : 2;
  EXPECT_TRUE(RunUntil([&] {
    std::int64_t stored = -1;
    server->WithLogic([&](game_server::GameLogic& logic) {
      stored = logic.Store().IntAttribute(me, "raceVictory");
      return std::vector<game_server::Outgoing>{};
    });
    return stored == wonRaces;
  }, 600)) << "place " << myPlace;
  auto* personal = engine::Object::FindObjectOfType<race::UiResultPersonal>(true);
  ASSERT_NE(personal, nullptr);
  EXPECT_TRUE(personal->_chestObject) << "the chest the server chose is on the result";
}

// The player owns a second car and picks it in the garage: the search, the
// car on the grid and the race's events go with it, and the analytics carry
// the player's name.
TEST_F(RaceLineUpTest, TheSecondCarPickedInTheGarageIsTheOneThatRaces) {
  BootToMenu();
  const std::int64_t account = server_client::TrelkAuthCommunicator::Current()->UserID();
  server->WithLogic([&](game_server::GameLogic& logic) {
    logic.Store().AddCar(account, 12, 1, {});
    return std::vector<game_server::Outgoing>{};
  });
  core::MainController::Instance()->GetAllUserAttrs(false);
  ASSERT_TRUE(RunUntil([] {
    auto coupe = core::GameController::Instance()->GetCarDataById(12);
    return coupe && coupe->trelkId != 0;
  })) << "the second car reached the garage";
  auto tap = [&](std::string_view node) { menu_test::TapNode(*driver, node); };
  tap("GarageTab");
  ASSERT_TRUE(RunUntil([] { return menu_test::FindNode("Car12") != nullptr; })) << "its tile";
  for (int i = 0; i < 60; ++i) frames->Frame();
  tap("Car12");
  ASSERT_TRUE(RunUntil([] { return core::GameController::Instance()->GetSelectedCarData()->id == 12; }))
      << "picked by the tap";
  const int coupe = core::GameController::Instance()->GetSelectedCarData()->trelkId;
  ASSERT_NE(coupe, core::GameController::Instance()->GetCarDataById(11)->trelkId);

  engine::LogCapture log;
  EventController::Invoke(EventMessage::StartMatchmakingClick);
  ASSERT_TRUE(RunUntilRaceLoaded());
  ASSERT_TRUE(RunUntil([] {
    for (auto* car : Cars())
      if (car->IsLocalPlayer()) return true;
    return false;
  }, 120));
  EXPECT_TRUE(log.Contains("User car specs: Car Coupe")) << "the grid's own car is the coupe";
  // The server rates each racer by the car it was queued with.
  auto rating = [](int id) { return core::GameController::Instance()->GetCarDataById(id)->rp; };
  ASSERT_NE(rating(12), rating(11));
  auto lineUp = core::GameController::Instance()->MatchmakingUsersData();
  ASSERT_NE(lineUp, nullptr);
  int own = -1;
  for (const auto& u : lineUp->users)
    if (u.id == account) own = u.rating;
  EXPECT_EQ(own, rating(12)) << "queued with the coupe";

  const std::string file = test_support::ReadTextFile(gameData.Path() / "analytics.jsonl");
  const auto start = file.find(R"("event":"Level start")");
  ASSERT_NE(start, std::string::npos);
  const std::string line = file.substr(start, file.find('\n', start) - start);
  EXPECT_NE(line.find(R"("carId":12)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("carStringId":"Car Coupe")"), std::string::npos) << line;
  EXPECT_NE(file.find(R"("kind":"userProperty","name":"name","value":"User)" + std::to_string(account) + "\""),
            std::string::npos)
      << "the player's name";
}

// Wins -> cars on the grid.
INSTANTIATE_TEST_SUITE_P(Wins, RaceLineUpTest,
                         ::testing::Values(std::pair<int, std::size_t>{0, 2}, std::pair<int, std::size_t>{1, 3},
                                           std::pair<int, std::size_t>{2, 4}, std::pair<int, std::size_t>{7, 4}),
                         [](const auto& info) { return "Wins" + std::to_string(info.param.first); });

}  // namespace
