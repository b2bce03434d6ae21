// The race flow and view of one client: the start taken once, the ready
// poll's end, the finish reports (a bot's with no points, none without the
// server room) and a result applied once however often it is pushed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/common_controller.h"
#include "core/di_container.h"
#include "core/di_service.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "core/restarter.h"
#include "core/service_provider.h"
#include "interfaces/ui/menus/i_main_scene_logic.h"
#include "interfaces/ui/popups/i_popup_new_version_service.h"
#include "interfaces/ui/popups/i_popup_service.h"
#include "multiplayer/offline_race_server.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/remote_config_analytics.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "race/game_presenter.h"
#include "race/game_view.h"
#include "race/race_coroutine_controller.h"
#include "room_members_fixture.h"
#include "server_api/user_attributes.h"
#include "services/analytic_core.h"
#include "support/engine_driver.h"
#include "support/fetched_remote_config.h"

namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;
using multiplayer::OfflineRaceServer;

// One client's presenter and view, wired to each other and to an offline server whose records the
// tests read. Popups and restarts are written down instead of carried out.
class RaceFlow : public multiplayer_test::RoomMembersTest {
 protected:
  // Level 5 lies well inside the range of 1 to 10, so a result can move it either way without
  // meeting a limit. The coroutine object is created before any presenter or view.
  RaceFlow() {
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    core::PlayerPrefsHelper::SetFloat("difficultyLevel", 5.0f);
    en::GameObject::Create("RaceRoutines")->AddComponent<race::Game::CoroutineController>();
  }
  // The presenter and view hold the client and the server, so they are destroyed first: the server
  // is a member and goes after this body, the base fixture later still. The pointer is null when a
  // test has already destroyed them itself.
  ~RaceFlow() override {
    if (flow_) en::Object::DestroyImmediate(flow_);
  }
  // The presenter and view of `client` (none: offline, no room).
  void Flow(rt::IRealtimeClient* client) {
    flow_ = en::GameObject::Create("GameFlow");
    // The object stays inactive until both components have their client, server and callbacks and
    // know each other. Activating it earlier would let them start half wired.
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
    // One frame lets the components start, so a test can look at the effects, such as the ready
    // message, as soon as this returns.
    driver_.Frame();
  }

  OfflineRaceServer server;
  en::GameObject* flow_ = nullptr;
  race::GameView* view = nullptr;
  race::GamePresenter* presenter = nullptr;
  std::vector<std::string> popups;
  int restarts = 0;
};

// The room's start time is written a second time after the race has begun, and neither the
// countdown nor the recorded start may react.
TEST_F(RaceFlow, AMasterAloneStartsOnceAndALaterStartTimeIsIgnored) {
  rt::IRealtimeClient* master = Member();
  Flow(master);
  EXPECT_EQ(server.readyCount, 1) << "game.ready sent";
  presenter->OnLoadComplete();
  ASSERT_TRUE(RunUntil([&] { return presenter->_isGameStarted; }, 600)) << "4 s countdown from the start time";
  const double first = presenter->_startTime;
  master->SetRoomProperties({{"StartTime", master->Time()}});
  // Five seconds is longer than the 4 s countdown, so a second one, had it been started, would
  // have run out by now.
  driver_.RunFor(5.0);
  EXPECT_EQ(view->countdownStarts, 1);
  EXPECT_EQ(presenter->_startTime, first) << "the race's start is not moved";
}

TEST_F(RaceFlow, AStartTimeFarFromTheRoomClockIsNoStartAndTheMasterWritesItsOwn) {
  rt::IRealtimeClient* master = Member();
  // Left in the room by someone else before the master is ready.
  master->SetRoomProperties({{"StartTime", 1000000000.5}});
  // The stale value has to be in the room before the presenter exists, otherwise the test would
  // not show that it is passed over.
  ASSERT_TRUE(RunUntil([&] { return master->CurrentRoom()->CustomProperties().contains("StartTime"); }));
  Flow(master);
  presenter->OnLoadComplete();
  ASSERT_TRUE(RunUntil([&] { return presenter->_isGameStarted; }, 600)) << "the race starts from the master's time";
  // The race starts 4 s after the time in the room: a property of 100 gives a start of 104. The
  // match also proves that the master replaced the stale value with its own.
  const double start = *rt::ValueAs<double>(master->CurrentRoom()->CustomProperties().at("StartTime"));
  EXPECT_NEAR(start, presenter->_startTime - 4.0, 0.1);
}

// The presenter belongs to the second client here and OnLoadComplete is not called, so its start
// can come from the master's property alone.
TEST_F(RaceFlow, AMemberIgnoresAStartTimeFarFromTheRoomClockAndTakesTheMastersNext) {
  rt::IRealtimeClient* master = Member();
  rt::IRealtimeClient* member = Member();
  Flow(member);
  // The wrong times lie on both sides of the room clock, ten minutes ahead and one minute behind.
  // A refused value must not use up the single start, because the good one that follows still has
  // to count.
  for (double wrong : {master->Time() + 600.0, master->Time() - 60.0}) {
    master->SetRoomProperties({{"StartTime", wrong}});
    driver_.RunFor(1.0);
    EXPECT_FALSE(presenter->CountdownStarted()) << wrong;
  }
  master->SetRoomProperties({{"StartTime", master->Time()}});
  ASSERT_TRUE(RunUntil([&] { return presenter->_isGameStarted; }, 600));
  EXPECT_EQ(view->countdownStarts, 1);
}

// The second member joins but stays silent, so the master keeps polling until its time is up.
TEST_F(RaceFlow, AMemberThatNeverReportsReadyEndsThePollAfterThirtySeconds) {
  rt::IRealtimeClient* master = Member();
  Member();  // joins, never sets "raceReady"
  Flow(master);
  presenter->OnLoadComplete();
  // The two runs bracket the limit: at 29 s the poll still goes on without a popup, and at 30.5 s
  // it has ended.
  driver_.RunFor(29.0);
  EXPECT_TRUE(presenter->ReadyPollRunning());
  EXPECT_TRUE(popups.empty());
  driver_.RunFor(1.5);
  EXPECT_FALSE(presenter->ReadyPollRunning());
  EXPECT_EQ(popups, std::vector<std::string>{"MMERROR"});
  // Giving up must leave no trace of a start: no countdown here, and no start time in the room
  // that other members could follow.
  EXPECT_FALSE(presenter->CountdownStarted());
  EXPECT_FALSE(master->CurrentRoom()->CustomProperties().contains("StartTime")) << "no start written";
}

TEST_F(RaceFlow, FinishReportsCarryOwnPointsOnlyAndNeedTheServerRoom) {
  rt::IRealtimeClient* master = Member();
  Flow(master);
  presenter->Score = 5;
  // The id decides how a finish is reported. Any id but the player's is sent as it is with 0
  // points, while the player's own goes out as target 0 with the score of 5.
  presenter->Finish(-3);  // a bot crossed the line on the master
  presenter->Finish(server.userId);
  ASSERT_EQ(server.finishes.size(), 2u);
  EXPECT_EQ(server.finishes[0].targetID, -3);
  EXPECT_EQ(server.finishes[0].points, 0) << "no coins of the master's";
  EXPECT_EQ(server.finishes[1].targetID, 0) << "the player's own finish";
  EXPECT_EQ(server.finishes[1].points, 5);
  EXPECT_TRUE(presenter->finished);

  // Without the server room a finish cannot be delivered, so the player is told through the "RACE"
  // popup and the list of sent finishes stays at two.
  server.roomJoined = false;
  presenter->Finish(server.userId);
  EXPECT_EQ(server.finishes.size(), 2u) << "nothing sent without the server room";
  EXPECT_EQ(popups, std::vector<std::string>{"RACE"});
}

// A result needs two parts, the own row and the reward. The test delivers them, then repeats both
// and checks that the side effects happened once.
TEST_F(RaceFlow, AResultIsAppliedOnceWhicheverPartComesFirstAndHoweverOften) {
  Flow(nullptr);
  int victories = 3;
  // The victory count is kept in a local variable behind the getter and setter, so a second
  // application would show as 5 instead of 4.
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
  // The reward arrives before the own row here, so it has to be kept until that row completes the
  // result.
  view->SetGameFinishData(reward);
  view->AddRaceResult(own);
  ASSERT_TRUE(view->resultApplied);
  // The level is kept for the comparison after the repeated pushes. First place raises it by a
  // factor within the two bounds, so from 5 it lands between 5.95 and 6.55.
  const float level = core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f);
  EXPECT_GT(level, 5.0f * 1.19f);
  EXPECT_LT(level, 5.0f * 1.31f);
  // The same pushes again: the table grows, nothing else changes.
  view->AddRaceResult(own);
  view->SetGameFinishData(reward);
  EXPECT_EQ(victories, 4);
  EXPECT_FLOAT_EQ(core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f), level);
  // Three rows: the other racer's, the own one and its repeat. Rows are not filtered for
  // duplicates; the guard covers the effects alone.
  EXPECT_EQ(view->raceResults.size(), 3u);
  int victoryWrites = 0;
  for (const auto& [key, value] : server.attributes)
    if (key == "raceVictory") ++victoryWrites;
  // The count sent to the server is checked apart from the local one, since a repeated write would
  // not be visible in the variable.
  EXPECT_EQ(victoryWrites, 1);
}

TEST_F(RaceFlow, DifficultyByPlaceIsClampedToOneToTen) {
  Flow(nullptr);
  struct Case {
    float level;
    int place;
    float low, high;
  };
  // The first two cases start at a limit and stay there, and place 7 drops level 5 straight to the
  // lower limit. Places 3 and 2 give a range: 5 becomes 3.75 to 4.25 for third and 4.5 to 5 for
  // second.
  const Case cases[] = {{10.0f, 1, 10.0f, 10.0f}, {1.0f, 4, 1.0f, 1.0f}, {5.0f, 7, 1.0f, 1.0f},
                        {5.0f, 3, 3.75f, 4.25f},  {5.0f, 2, 4.5f, 5.0f}};
  for (const Case& c : cases) {
    core::PlayerPrefsHelper::SetFloat("difficultyLevel", c.level);
    // Set anew for each case, together with the level, so that no case depends on the one before
    // it.
    presenter->placeOld = 4;
    presenter->OnUserFinished(0, c.place);
    const float got = core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f);
    EXPECT_GE(got, c.low - 1e-4f) << c.level << " place " << c.place;
    EXPECT_LE(got, c.high + 1e-4f) << c.level << " place " << c.place;
  }
}

// An analytics service that fails on one event, as a full disk would.
class FailingAnalytics final : public platform::sdk::IAnalyticsSdk {
 public:
  // Takes the name of the one event that is to fail. Everything else is passed on to the recorder,
  // so a test can still read what was reported around the failure.
  explicit FailingAnalytics(std::string failing) : failing_(std::move(failing)) {}
  void Start(const std::string& key, const std::optional<std::string>& id) override { seen.Start(key, id); }
  bool Started() const override { return seen.Started(); }
  void EnableUsagePeriodTracking(bool on) override { seen.EnableUsagePeriodTracking(on); }
  void SetLogging(bool on) override { seen.SetLogging(on); }
  void SetUserId(const std::string& id) override { seen.SetUserId(id); }
  void SetUserProperty(const std::string& name, const platform::sdk::AnalyticsValue& v) override {
    seen.SetUserProperty(name, v);
  }
  void AddToUserProperty(const std::string& name, std::int64_t amount) override { seen.AddToUserProperty(name, amount); }
  void LogEvent(const std::string& name, const platform::sdk::AnalyticsProperties& properties) override {
    // Thrown before the recorder is reached, so the failing event itself leaves no record, while a
    // later report of the failure does.
    if (name == failing_) throw std::runtime_error("analytics down");
    seen.LogEvent(name, properties);
  }
  platform::sdk::ScriptedAnalyticsSdk seen;

 private:
  std::string failing_;
};

// A missing key and a value of another type both give the same marker, so a comparison fails with
// readable text instead of a null access.
std::string Text(const platform::sdk::ScriptedAnalyticsSdk::Event& e, const std::string& key) {
  const auto* v = e.Find(key);
  const auto* text = v ? std::get_if<std::string>(v) : nullptr;
  return text ? *text : "<not text>";
}

// Puts a recording analytics service in place for the whole test and resets the process-wide state
// afterwards, so that the recorder does not leak into the next one.
class RaceFlowAnalytics : public RaceFlow {
 protected:
  RaceFlowAnalytics() { services::AnalyticCore::SetSdk(sdk); }
  ~RaceFlowAnalytics() override { services::AnalyticCore::ResetProcessState(); }
  // Initialised before the constructor's body runs, so the pointer is already set when it is
  // handed over there.
  std::shared_ptr<platform::sdk::ScriptedAnalyticsSdk> sdk = std::make_shared<platform::sdk::ScriptedAnalyticsSdk>();
};

// The player's counts go to the server with the own finish only; the race
// events name the room's master by its "MasterId"; the started and won
// races are counted on the analytics service.
TEST_F(RaceFlowAnalytics, TheRaceReportsThePlayersCountsAndItsEventsNameTheRoomsMaster) {
  rt::IRealtimeClient* master = Member();
  // Stored as a number, while the events are expected to carry it as the text "11".
  master->SetRoomProperties({{"MasterId", 11}});
  ASSERT_TRUE(RunUntil([&] { return master->CurrentRoom()->CustomProperties().contains("MasterId"); }));
  Flow(master);
  auto attrs = std::make_shared<server_api::UserAttributes>();
  // The two counts differ, so a mix-up between them would show in the attributes sent.
  attrs->SetFallCount(7);
  attrs->SetBoostCount(3);
  presenter->playerAttributes = [attrs] { return attrs; };
  presenter->OnLoadComplete();
  ASSERT_TRUE(RunUntil([&] { return presenter->_isGameStarted; }));
  auto start = sdk->Named("Level start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(Text(start[0], "master"), "11");
  // The whole list is compared, so a second count for the same start would fail as well.
  EXPECT_EQ(sdk->userPropertyAdds, (std::vector<std::pair<std::string, std::int64_t>>{{"gamesPlayer", 1}}));

  presenter->Finish(-1);
  EXPECT_TRUE(server.attributes.empty()) << "a bot's finish carries none of the player's counts";
  presenter->Finish(server.userId);
  // The comparison also fixes the order, falls before boosts, and shows that the own finish sent
  // each count once.
  EXPECT_EQ(server.attributes, (std::vector<std::pair<std::string, std::int64_t>>{{"fallCount", 7}, {"boostCount", 3}}));
  EXPECT_EQ(server.finishes.size(), 2u);

  // First place is what makes this a win: it adds to "gamesWon" and gives the finish event the
  // type "win".
  presenter->OnUserFinished(20, 1);
  EXPECT_EQ(sdk->userPropertyAdds.back(), (std::pair<std::string, std::int64_t>{"gamesWon", 1}));
  auto finish = sdk->Named("Level finish");
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(Text(finish[0], "master"), "11");
  EXPECT_EQ(Text(finish[0], "type"), "win");
}

// A failure while the result is handled is logged and reported with the
// step it happened in.
TEST_F(RaceFlow, AFailureWhileTheResultIsHandledIsReportedAsAHandledException) {
  // The failure is placed on the event sent at the end of the result, so the steps before it have
  // already run when it is thrown.
  auto failing = std::make_shared<FailingAnalytics>("Level finish");
  services::AnalyticCore::SetSdk(failing);
  Flow(nullptr);
  presenter->OnUserFinished(0, 2);
  auto handled = failing->seen.Named("Handled exception");
  // The exception does not escape OnUserFinished. It comes back as one event that carries the
  // method, the stage reached and the original message within its stack text.
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(Text(handled[0], "method"), "GamePresenter/OnUserFinished");
  EXPECT_EQ(std::get<std::int64_t>(*handled[0].Find("stage")), 6) << "while sending";
  EXPECT_NE(Text(handled[0], "stack").find("analytics down"), std::string::npos);
  services::AnalyticCore::ResetProcessState();
}

// The tutorial's first touch and its finish reach both analytics services.
TEST_F(RaceFlowAnalytics, TheTutorialsStartAndFinishAreReported) {
  // Overrides the fixture's 0, and is set before the flow is built so that the components start in
  // the tutorial.
  core::PlayerPrefsHelper::SetInt("tutor", 1);
  core::PlayerPrefsHelper::SetInt("tutorFalls", 2);
  // An empty but fetched configuration is enough for the app config to count as initialised, which
  // the next line makes sure of.
  test_support::FetchedRemoteConfig remote("{}");
  ASSERT_TRUE(core::AppConfig::IsInitialized());
  auto second = std::make_shared<platform::sdk::ScriptedRemoteConfigAnalytics>();
  platform::sdk::IRemoteConfigAnalytics::Current() = second;
  Flow(nullptr);
  presenter->AllowTutor();
  // The pointer is pressed, held for one frame and then released, so the press is there when the
  // presenter's update looks for it.
  en::Input::FeedPointer(0, true);
  driver_.Frame();
  en::Input::FeedPointer(0, false);
  ASSERT_TRUE(presenter->tutorialStarted);
  ASSERT_EQ(second->events.size(), 1u);
  EXPECT_EQ(std::get<0>(second->events[0]), "tutorial_start");

  presenter->Finish(server.userId);
  bool completed = false;
  // Starts at -1, a value the report cannot produce from the 2 falls set above, so a property that
  // was never sent is told apart from a wrong count.
  std::int64_t misses = -1;
  for (const auto& [name, value] : sdk->userProperties) {
    if (name == "tutorialCompleted") completed = std::get<bool>(value);
    if (name == "tutorialMisses") misses = std::get<std::int64_t>(value);
  }
  EXPECT_TRUE(completed);
  EXPECT_EQ(misses, 2);
  // The second service is held in a process-wide slot, so it is cleared again for the tests that
  // follow.
  platform::sdk::IRemoteConfigAnalytics::Current() = nullptr;
}

// The menu's side of the tutorial's end, as the race view reaches it.
struct RecordingMenu final : ui::menus::IMainSceneLogic {
  // Counts the one call this test is about; the rest of the interface does nothing.
  int fromTutor = 0;
  void HideBottomBts() override {}
  void OnRaceMatchmakingAdded() override {}
  void OnRoomCreated() override {}
  void ActivateMainMenu() override {}
  void DeactivateBackBt() override {}
  void SetFromTutor() override { ++fromTutor; }
};

// Keeps the type of each popup asked for, in order, and shows none.
struct RecordingPopups final : ui::popups::IPopupService {
  std::vector<core::TypeToken> shown;
  void ShowPopup(core::TypeToken type, const ui::popups::PopupArgs&) override { shown.push_back(type); }
  void HidePopup(core::TypeToken) override {}
  std::shared_ptr<ui::popups::IPopup> GetPopup(core::TypeToken) override { return nullptr; }
  void Dispose() override {}
};

// The tutorial's way out: back to the menu, which then reports the game
// ready; a soft restart when the player's data is not all in; the
// new-version popup when the game is switched off remotely.
TEST_F(RaceFlow, TheTutorialsExitGoesToTheMenuOrStartsOverOrStopsAtTheNewVersion) {
  struct Case {
    const char* what;
    bool dataLoaded;
    const char* remote;
    int restarts, menus, fromTutor, newVersion;
  };
  // Each case expects exactly one way out: menu and restart exclude each other, and the remote
  // switch stops both even though the player's data is there.
  const Case cases[] = {
      {"to the menu", true, "{}", 0, 1, 1, 0},
      {"data missing", false, "{}", 1, 0, 0, 0},
      {"switched off", true, R"({"disabled":true})", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::PlayerPrefsHelper::SetInt("tutor", 1);
    test_support::FetchedRemoteConfig remote(c.remote);
    RecordingMenu menu;
    // The slot holds a plain pointer to a local object, so it has to be cleared before this round
    // of the loop ends.
    ui::menus::IMainSceneLogic::Current() = &menu;
    core::DIService registry;
    auto popups = std::make_shared<RecordingPopups>();
    registry.RegisterInstance<ui::popups::IPopupService>(popups);
    registry.Register<core::CommonController>();
    auto container = registry.GenerateContainer();
    // The provider wraps the container, so it can be registered only once that has been generated,
    // and it has to be there before CommonController is resolved.
    registry.RegisterInstance<core::IServiceProvider>(std::make_shared<core::ServiceProvider>(*container));
    container->Resolve<core::CommonController>();
    int menusShown = 0;
    // An empty object whose address serves as the listener's key, so that exactly this
    // subscription can be removed below.
    struct Tag {
    } tag;
    core::EventController::AddListener(core::EventMessage::OnRaceExit, &tag, [&] { ++menusShown; });
    // The counter belongs to the fixture and would otherwise carry the restart of one case into
    // the next.
    restarts = 0;
    Flow(nullptr);
    view->playerDataLoaded = [&] { return c.dataLoaded; };
    // The view has a restart callback of its own, apart from the presenter's, and both raise the
    // same counter.
    view->softRestart = [this] { ++restarts; };
    view->TutorialFinish("1");
    // The exit does not have to be complete when TutorialFinish returns, so time is run on before
    // the outcomes are counted.
    driver_.RunFor(1.6);
    EXPECT_EQ(restarts, c.restarts);
    EXPECT_EQ(menusShown, c.menus);
    EXPECT_EQ(menu.fromTutor, c.fromTutor);
    EXPECT_EQ(popups->shown.size(), static_cast<std::size_t>(c.newVersion));
    if (c.newVersion) {
      EXPECT_EQ(popups->shown[0], core::TypeToken::Of<ui::popups::IPopupNewVersionService>());
    }
    EXPECT_EQ(core::PlayerPrefsHelper::GetInt("tutor", 1), 0) << "the tutorial is over in every case";
    // The listener captures a local counter by reference, so it is removed while that counter
    // still exists.
    core::EventController::RemoveSubscriptionsOf(&tag);
    ui::menus::IMainSceneLogic::Current() = nullptr;
    // Each case builds its own flow. The old one is destroyed here, and the pointer is cleared so
    // that the fixture's destructor does not destroy it again.
    en::Object::DestroyImmediate(flow_);
    flow_ = nullptr;
    container->ReleaseAll();
  }
}

}  // namespace
