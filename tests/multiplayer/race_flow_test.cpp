// The race flow and view of one client: the start taken once, the ready
// poll's end, the finish reports (a bot's with no points, none without the
// server room) and a result applied once however often it is pushed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/player_prefs_helper.h"
#include "multiplayer/offline_race_server.h"
#include "platform/engine/game_object.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "race/game_presenter.h"
#include "race/game_view.h"
#include "race/race_coroutine_controller.h"
#include "room_members_fixture.h"
#include "support/engine_driver.h"

namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;
using multiplayer::OfflineRaceServer;

class RaceFlow : public multiplayer_test::RoomMembersTest {
 protected:
  RaceFlow() {
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    core::PlayerPrefsHelper::SetFloat("difficultyLevel", 5.0f);
    en::GameObject::Create("RaceRoutines")->AddComponent<race::Game::CoroutineController>();
  }
  ~RaceFlow() override {
    if (flow_) en::Object::DestroyImmediate(flow_);
  }
  // The presenter and view of `client` (none: offline, no room).
  void Flow(rt::IRealtimeClient* client) {
    flow_ = en::GameObject::Create("GameFlow");
    flow_->SetActive(false);
    view = flow_->AddComponent<race::GameView>();
    presenter = flow_->AddComponent<race::GamePresenter>();
    view->client = client;
    view->server = &server;
    view->gamePresenter = presenter;
    view->_notificationText = en::GameObject::Create("NotificationText");
    presenter->gameView = view;
    presenter->client = client;
    presenter->server = &server;
    presenter->castDisconnectPopup = [this](const std::string& kind) { popups.push_back(kind); };
    presenter->softRestart = [this] { ++restarts; };
    flow_->SetActive(true);
    driver_.Frame();
  }

  OfflineRaceServer server;
  en::GameObject* flow_ = nullptr;
  race::GameView* view = nullptr;
  race::GamePresenter* presenter = nullptr;
  std::vector<std::string> popups;
  int restarts = 0;
};

TEST_F(RaceFlow, AMasterAloneStartsOnceAndALaterStartTimeIsIgnored) {
  rt::IRealtimeClient* master = Member();
  Flow(master);
  EXPECT_EQ(server.readyCount, 1) << "game.ready sent";
  presenter->OnLoadComplete();
  ASSERT_TRUE(RunUntil([&] { return presenter->_isGameStarted; }, 600)) << "4 s countdown from the start time";
  const double first = presenter->_startTime;
  master->SetRoomProperties({{"StartTime", master->Time()}});
  driver_.RunFor(5.0);
  EXPECT_EQ(view->countdownStarts, 1);
  EXPECT_EQ(presenter->_startTime, first) << "the race's start is not moved";
}

TEST_F(RaceFlow, AMemberThatNeverReportsReadyEndsThePollAfterThirtySeconds) {
  rt::IRealtimeClient* master = Member();
  Member();  // joins, never sets "raceReady"
  Flow(master);
  presenter->OnLoadComplete();
  driver_.RunFor(29.0);
  EXPECT_TRUE(presenter->ReadyPollRunning());
  EXPECT_TRUE(popups.empty());
  driver_.RunFor(1.5);
  EXPECT_FALSE(presenter->ReadyPollRunning());
  EXPECT_EQ(popups, std::vector<std::string>{"MMERROR"});
  EXPECT_FALSE(presenter->CountdownStarted());
  EXPECT_FALSE(master->CurrentRoom()->CustomProperties().contains("StartTime")) << "no start written";
}

TEST_F(RaceFlow, FinishReportsCarryOwnPointsOnlyAndNeedTheServerRoom) {
  rt::IRealtimeClient* master = Member();
  Flow(master);
  presenter->Score = 5;
  presenter->Finish(-3);  // a bot crossed the line on the master
  presenter->Finish(server.userId);
  ASSERT_EQ(server.finishes.size(), 2u);
  EXPECT_EQ(server.finishes[0].targetID, -3);
  EXPECT_EQ(server.finishes[0].points, 0) << "no coins of the master's";
  EXPECT_EQ(server.finishes[1].targetID, 0) << "the player's own finish";
  EXPECT_EQ(server.finishes[1].points, 5);
  EXPECT_TRUE(presenter->finished);

  server.roomJoined = false;
  presenter->Finish(server.userId);
  EXPECT_EQ(server.finishes.size(), 2u) << "nothing sent without the server room";
  EXPECT_EQ(popups, std::vector<std::string>{"RACE"});
}

TEST_F(RaceFlow, AResultIsAppliedOnceWhicheverPartComesFirstAndHoweverOften) {
  Flow(nullptr);
  int victories = 3;
  view->raceVictory = [&] { return victories; };
  view->setRaceVictory = [&](int v) { victories = v; };
  race::RaceResult own;
  own.place = 1;
  own.points = 12;
  own.id = server.userId;
  race::RaceResult other = own;
  other.place = 2;
  other.id = 99;
  core::GameFinishData reward;
  reward.chestID = 4;

  view->AddRaceResult(other);
  EXPECT_FALSE(view->resultApplied) << "another racer's result only adds a row";
  view->SetGameFinishData(reward);
  view->AddRaceResult(own);
  ASSERT_TRUE(view->resultApplied);
  const float level = core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f);
  EXPECT_GT(level, 5.0f * 1.19f);
  EXPECT_LT(level, 5.0f * 1.31f);
  // The same pushes again: the table grows, nothing else changes.
  view->AddRaceResult(own);
  view->SetGameFinishData(reward);
  EXPECT_EQ(victories, 4);
  EXPECT_FLOAT_EQ(core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f), level);
  EXPECT_EQ(view->raceResults.size(), 3u);
  int victoryWrites = 0;
  for (const auto& [key, value] : server.attributes)
    if (key == "raceVictory") ++victoryWrites;
  EXPECT_EQ(victoryWrites, 1);
}

TEST_F(RaceFlow, DifficultyByPlaceIsClampedToOneToTen) {
  Flow(nullptr);
  struct Case {
    float level;
    int place;
    float low, high;
  };
  const Case cases[] = {{10.0f, 1, 10.0f, 10.0f}, {1.0f, 4, 1.0f, 1.0f}, {5.0f, 7, 1.0f, 1.0f},
                        {5.0f, 3, 3.75f, 4.25f},  {5.0f, 2, 4.5f, 5.0f}};
  for (const Case& c : cases) {
    core::PlayerPrefsHelper::SetFloat("difficultyLevel", c.level);
    presenter->placeOld = 4;
    presenter->OnUserFinished(0, c.place);
    const float got = core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f);
    EXPECT_GE(got, c.low - 1e-4f) << c.level << " place " << c.place;
    EXPECT_LE(got, c.high + 1e-4f) << c.level << " place " << c.place;
  }
}

}  // namespace
