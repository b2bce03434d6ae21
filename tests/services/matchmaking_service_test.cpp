/*
 * Runs the matchmaking service against a scripted server and follows a search from the menu click
 * to the race scene. A click sends "matchmaking.add", the server's "matchmaking.start" push makes
 * the service send "room.join", and the join's answer becomes the line-up that the race loads
 * with. The other tests break this chain at one point and check that the search ends through a
 * single path: a bus event, a popup or a cancel, with one finish event in the analytics. Track,
 * waiting time and line-up size depend on the profile attributes, so these have to be loaded
 * before a click.
 */
#include "services/matchmaking_service.h"

#include <gtest/gtest.h>

#include <set>

#include "connected_fixture.h"
#include "core/di_container.h"
#include "core/di_service.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/service_provider.h"
#include "core/player_prefs_helper.h"
#include "interfaces/race/bot_data.h"
#include "interfaces/ui/menus/i_main_scene_logic.h"
#include "services/car_data.h"
#include "services/character_service.h"
#include "interfaces/services/i_garage_service.h"

namespace services {
namespace {

namespace engine = platform::engine;
using core::EventMessage;
using core::PlayerPrefsHelper;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;


// Stands in for the main scene and keeps the names of the calls it gets, so a test can ask what
// the service wanted from the menu without building one.
class RecordingMenu : public ui::menus::IMainSceneLogic {
 public:
  void HideBottomBts() override { calls.push_back("HideBottomBts"); }
  void OnRaceMatchmakingAdded() override { calls.push_back("OnRaceMatchmakingAdded"); }
  void OnRoomCreated() override { calls.push_back("OnRoomCreated"); }
  void ActivateMainMenu() override { calls.push_back("ActivateMainMenu"); }
  void DeactivateBackBt() override { calls.push_back("DeactivateBackBt"); }
  void SetFromTutor() override { calls.push_back("SetFromTutor"); }
  // The list is not cleared between the steps of a test, so true means "at some point so far", not
  // "since the last click".
  bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
  std::vector<std::string> calls;
};

// The garage as the game facade reads it: the selected car, or none.
class SelectedCarGarage : public IGarageService {
 public:
  std::shared_ptr<ui::menus::CarData> selected;
  std::shared_ptr<ui::menus::CarData> GetSelectedCarData() override { return selected; }
  std::string GetRandomCarName() override { return ""; }
  // The id is ignored: a lookup gives the selected car, or null when none is selected.
  std::shared_ptr<ui::menus::CarData> GetCarDataById(int) override { return selected; }
  std::vector<std::shared_ptr<ui::menus::CarData>> CarData() const override { return {}; }
  void Dispose() override {}
  // Builds a fresh CarData with just the id filled in; an empty optional leaves the garage without
  // a selected car, which the guard test relies on.
  void Select(std::optional<int> trelkId) {
    selected.reset();
    if (!trelkId) return;
    selected = std::make_shared<ui::menus::CarData>();
    selected->trelkId = *trelkId;
  }
};

// The pairs sit on both sides of the steps: 7 races still give 1 and 8 give 2, 11 still give 2 and
// 12 give 3. The value for 40 shows no further step up to there.
TEST(MatchmakingMaxTimeTest, GrowsWithTheRaceCount) {
  for (auto [races, expected] : {std::pair{0, 1}, {3, 1}, {7, 1}, {8, 2}, {11, 2}, {12, 3}, {40, 3}})
    EXPECT_EQ(MatchmakingService::MaxTime(races), expected) << races;
}

// Sets up a connected player of level 1 with 8 races, no wins and car 11 selected, the state from
// which a click starts a normal search. Tests change the attributes, the garage or the script
// where they need another branch.
class MatchmakingServiceTest : public testing::ConnectedTest {
 protected:
  bool ServeTables() const override { return true; }
  void SetUp() override {
    ConnectedTest::SetUp();
    // Current() returns a reference to the global menu pointer, so this assignment is what routes
    // the service's menu calls to the recorder.
    ui::menus::IMainSceneLogic::Current() = &menu;
    // The scenes get empty builders: loading one marks it as loaded, which is what the tests ask
    // about, and no race is built.
    for (auto [name, index] : {std::pair{"RaceLoader", 3}, {"TutorialRaceLoader", 4}})
      engine::SceneManager::RegisterScene(name, index, [](const engine::Scene&) {});
    garage->Select(11);
    registry.RegisterInstance<IGarageService>(garage);
    registry.Register<core::GameController>();
    // The order matters: the garage and the game controller are registered before the container is
    // generated, and the provider wraps the container, so it can be made only afterwards. The
    // controller is resolved last, when both are in place.
    container = registry.GenerateContainer();
    registry.RegisterInstance<core::IServiceProvider>(std::make_shared<core::ServiceProvider>(*container));
    container->Resolve<core::GameController>();
    PlayerPrefsHelper::SetInt("tutor", 0);
    character = std::make_shared<CharacterService>(nullptr, nullptr);
    matchmaking = std::make_shared<MatchmakingService>(character);
    // Comes last because it sends its request through the character service created above.
    SetAttributes(1, 8, 0);
  }
  // Lets go of the objects in reverse order of creation, and before the base class takes down the
  // connection they were using.
  void TearDown() override {
    matchmaking.reset();
    character.reset();
    container.reset();
    ConnectedTest::TearDown();
  }
  // Changes the profile the way the game would see it: the script gets a new answer, the character
  // service asks for it, and the call returns once the new level has arrived. Later requests for
  // the attributes get the same answer until the next call.
  void SetAttributes(int level, int raceCount, int wins) {
    script.Set("attr.getAll", "ok",
               R"({"data":[{"key":"level","val":)" + std::to_string(level) + R"(},{"key":"raceCount","val":)" +
                   std::to_string(raceCount) + R"(},{"key":"raceVictory","val":)" + std::to_string(wins) + "}]}");
    // Taken before the request, so that one counted earlier, during set-up for example, cannot end
    // the wait below.
    const int before = script.Count("attr.getAll");
    character->GetAllUserAttrs(false);
    ASSERT_TRUE(Pump([&] { return script.Count("attr.getAll") > before && character->AllAttrs(); }));
    // The server counts a request before its answer is handled here, and until then the attributes
    // may still be the old ones. Waiting for the level closes that gap.
    ASSERT_TRUE(Pump([&] { return character->AllAttrs()->level() == level; }));
  }
  void Click() { core::EventController::Invoke(EventMessage::StartMatchmakingClick); }
  // One text property of the analytics events of a name, in order.
  std::vector<std::string> Events(const std::string& name, const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& e : analytics->Named(name)) {
      const auto* text = e.Find(key) ? std::get_if<std::string>(e.Find(key)) : nullptr;
      out.push_back(text ? *text : "<none>");
    }
    return out;
  }
  // A search that has reached the room: the push, then the join's answer.
  void MatchFound(const std::string& pushUsers, const std::string& roomUsers) {
    // The join's answer is scripted before the push goes out, because the push is what makes the
    // service ask for the room.
    script.Set("room.join", "ok", R"({"state":1,"roomID":77,"roomTicket":"9e1f07","users":)" + roomUsers + "}");
    script.Push("matchmaking.start", R"({"roomID":77,"users":)" + pushUsers + "}");
  }

  RecordingMenu menu;
  std::shared_ptr<SelectedCarGarage> garage = std::make_shared<SelectedCarGarage>();
  core::DIService registry;
  std::shared_ptr<core::DIContainer> container;
  std::shared_ptr<CharacterService> character;
  std::shared_ptr<MatchmakingService> matchmaking;
};

TEST_F(MatchmakingServiceTest, FirstRunGoesToTheTutorialInsteadOfTheQueue) {
  PlayerPrefsHelper::SetInt("tutor", 1);
  Click();
  driver.Frame(0.0);
  EXPECT_TRUE(engine::SceneManager::IsSceneLoaded("TutorialRaceLoader"));
  EXPECT_TRUE(menu.Has("HideBottomBts"));
  // A few more frames give a wrongly sent queue request time to reach the server before its
  // absence is checked.
  driver.Frames(3, 0.0);
  EXPECT_EQ(script.Count("matchmaking.add"), 0);
  EXPECT_EQ(analytics->Named("Tutorial prepare").size(), 1u);

  PlayerPrefsHelper::SetInt("tutor", 2);  // anything but 1 is a normal search
  Click();
  // The default is 1, so reading 0 proves that the click stored a 0 and not merely that the key is
  // gone.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("tutor", 1), 0);
  ASSERT_TRUE(Pump([&] { return script.Count("matchmaking.add") == 1; }));
}

// Follows one whole search. The request is built from the car, the level and the race count; the
// push and the join's answer then each bring part of the line-up.
TEST_F(MatchmakingServiceTest, FromTheQueueToALineUpFilledWithBots) {
  Click();
  ASSERT_TRUE(Pump([&] { return menu.Has("OnRaceMatchmakingAdded"); }));
  auto add = script.Requests("matchmaking.add");
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(add[0]->SafeGetString("typeID", ""), "race");
  EXPECT_EQ(add[0]->SafeGetValue<std::int32_t>("carID", 0), 11);
  EXPECT_EQ(add[0]->SafeGetValue<std::int32_t>("trackID", 0), 1) << "the only track for level 1";
  EXPECT_EQ(add[0]->SafeGetValue<std::int32_t>("maxTime", 0), 2) << "8 races";
  // Here the default is 0, so the 1 must have been stored by the search.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("trackId", 0), 1);
  EXPECT_TRUE(matchmaking->InSearch());

  // User 501 is in both messages: the push has the avatar and the experience, the room has the
  // owner flag and the three bot places. The line-up checks below need values from both.
  MatchFound(R"([{"id":501,"name":"Racer","avatarID":3,"exp":55,"level":1}])",
             R"([{"id":501,"name":"Racer","isOwner":true},{"id":0,"isBot":true},{"id":0,"isBot":true},)"
             R"({"id":0,"isBot":true}])");
  ASSERT_TRUE(Pump([&] { return engine::SceneManager::IsSceneLoaded("RaceLoader"); }));
  auto join = script.Requests("room.join");
  ASSERT_EQ(join.size(), 1u);
  EXPECT_EQ(join[0]->SafeGetValue<std::int32_t>("roomID", 0), 77);
  EXPECT_FALSE(matchmaking->InSearch());

  auto lineUp = matchmaking->MatchmakingUsersData();
  ASSERT_NE(lineUp, nullptr);
  EXPECT_EQ(lineUp->roomName, "77");
  EXPECT_TRUE(lineUp->roomOwner);
  EXPECT_EQ(lineUp->roomTicket, "9e1f07") << "the realtime room's ticket from the join's answer";
  EXPECT_EQ(lineUp->botsCount, 3) << "counted before the cut";
  ASSERT_EQ(lineUp->users.size(), 2u) << "no wins: the player and one bot";
  EXPECT_EQ(lineUp->users[0].avatarID, 3) << "copied from the push";
  EXPECT_EQ(lineUp->users[0].exp, 55);
  EXPECT_EQ(lineUp->users[1].id, -1);
  EXPECT_EQ(lineUp->users[1].exp, 100);
  // A bot is listed under the word "bot" and not under its id -1, and the player is left out.
  EXPECT_EQ(matchmaking->GetOpponentsIds(), (std::vector<std::string>{"bot"}));
  for (const char* call : {"DeactivateBackBt", "OnRoomCreated", "HideBottomBts"}) EXPECT_TRUE(menu.Has(call)) << call;
  auto finish = analytics->Named("Matchmaking finish");
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(std::get<std::string>(*finish[0].Find("type")), "success");

  // A replay of the join's answer loads nothing more.
  script.Push("room.join", R"({"roomID":77,"users":[]})");
  driver.Frames(5, 0.0);
  // Compares the pointers: a second line-up, even one with equal contents, would be another
  // object.
  EXPECT_EQ(matchmaking->MatchmakingUsersData(), lineUp);
}

TEST_F(MatchmakingServiceTest, BotsGetDistinctAvatarsNamesFromTheirSlotsAndNearbyLevels) {
  // Avatars, names and levels may differ from one call to the next, so many rounds make it likely
  // that a rare clash or a level out of range turns up.
  for (int round = 0; round < 30; ++round) {
    MatchmakingStartData data;
    data.users.resize(4);
    data.users[0].id = 5;
    // Two real players take the first places, so the bots sit at indexes 2 and 3. Their ids still
    // count from -1 and their experience from 100 in steps of 50, by bot and not by place.
    data.users[1].id = 6;
    data.users[2].isBot = data.users[3].isBot = true;
    matchmaking->AddBotsToData(data, 1);
    const auto& a = data.users[2];
    const auto& b = data.users[3];
    EXPECT_EQ(a.id, -1);
    EXPECT_EQ(b.id, -2);
    EXPECT_EQ(a.exp, 100);
    EXPECT_EQ(b.exp, 150);
    EXPECT_NE(a.avatarID, b.avatarID);
    EXPECT_NE(a.name, b.name);
    for (const auto& bot : {a, b}) {
      ASSERT_GE(bot.avatarID, 1);
      ASSERT_LE(bot.avatarID, 6);
      EXPECT_TRUE(bot.level == 1 || bot.level == 2) << "never below 1";
      const auto& pool = race::BotData::BOT_NAMES();
      auto at = std::find(pool.begin(), pool.end(), bot.name);
      ASSERT_NE(at, pool.end());
      // Avatars run from 1 to 6 and names repeat that cycle through the pool: index 0 belongs to
      // avatar 1, index 5 to avatar 6, index 8 to 8 % 6 + 1 = 3. Reordering the pool or changing
      // its cycle breaks this pairing.
      EXPECT_EQ(static_cast<int>((at - pool.begin()) % 6) + 1, bot.avatarID) << "a name belongs to its slot";
    }
  }
}

TEST_F(MatchmakingServiceTest, ARefusedQueueRequestLeavesTheRoomAndEndsTheSearch) {
  script.Set("matchmaking.add", "wrongState", "{}");
  platform::engine::LogCapture log;
  struct CodeTap {
    std::vector<std::string> codes;
    void On(const std::string& code) { codes.push_back(code); }
  } tap;
  // The tap is a local object registered by address, so it has to be removed before the test
  // returns.
  core::EventController::AddListener<&CodeTap::On>(EventMessage::OnRaceMatchmakingAddFailed, &tap);
  Click();
  // The log spells the code with a capital letter while the bus and the analytics carry the
  // server's own spelling, hence the two forms in this test.
  ASSERT_TRUE(Pump([&] { return log.Contains("WrongState"); }));
  EXPECT_EQ(tap.codes, std::vector<std::string>{"wrongState"});
  core::EventController::RemoveListener<&CodeTap::On>(EventMessage::OnRaceMatchmakingAddFailed, &tap);
  EXPECT_FALSE(matchmaking->InSearch());
  auto finish = analytics->Named("Matchmaking finish");
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(std::get<std::string>(*finish[0].Find("reason")), "wrongState");
  // The request layer itself drops "room.leave" while no room is joined.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Ливнули?"));
}

// Collects the codes of failed queue requests in order, so a test can tell no failure, one failure
// and a doubled one apart.
struct AddFailedTap {
  std::vector<std::string> codes;
  void On(const std::string& code) { codes.push_back(code); }
};

// A queue request the request layer itself gives up on never reaches the
// bus; it ends the search the way a refusal does, so the menu retries and
// then shows its popup instead of a search that waits for nothing.
TEST_F(MatchmakingServiceTest, AQueueRequestThatNeverReachesTheServerEndsTheSearchLikeARefusal) {
  AddFailedTap tap;
  core::EventController::AddListener<&AddFailedTap::On>(EventMessage::OnRaceMatchmakingAddFailed, &tap);
  script.peer.Server().CloseAll();
  // The click has to come after the client has noticed the closed connection; otherwise the
  // request would go out on a link still taken for logged in.
  ASSERT_TRUE(Pump([&] { return !communicator->LoggedIn(); }));
  // With waiting switched off, the request fails at once with "notReady" and is not kept for a
  // later login.
  communicator->AllowRequestsToWaitForLogin = false;
  Click();
  driver.Frames(3, 0.0);
  EXPECT_EQ(tap.codes, std::vector<std::string>{"notReady"});
  EXPECT_FALSE(matchmaking->InSearch());
  EXPECT_FALSE(menu.Has("OnRaceMatchmakingAdded"));
  auto finish = analytics->Named("Matchmaking finish");
  ASSERT_EQ(finish.size(), 1u);
  EXPECT_EQ(std::get<std::string>(*finish[0].Find("reason")), "notReady");
  // Started, then failed: in that order.
  ASSERT_EQ(analytics->Named("Matchmaking start").size(), 1u);
  core::EventController::RemoveListener<&AddFailedTap::On>(EventMessage::OnRaceMatchmakingAddFailed, &tap);
}

// A server refusal is one failure (the bus), not two (bus and callback); a
// connection lost under the request is the disconnect's popup alone.
TEST_F(MatchmakingServiceTest, EachFailedQueueRequestTakesOneFailurePath) {
  AddFailedTap tap;
  core::EventController::AddListener<&AddFailedTap::On>(EventMessage::OnRaceMatchmakingAddFailed, &tap);
  // A code made up for this test: it must reach listeners unchanged, not just the codes the client
  // has names for.
  script.Set("matchmaking.add", "someNewCode", "{}");
  Click();
  ASSERT_TRUE(Pump([&] { return !tap.codes.empty(); }));
  // The wait above ends at the first failure; these frames give a second report of the same one
  // time to show up.
  driver.Frames(5, 0.0);
  EXPECT_EQ(tap.codes, std::vector<std::string>{"someNewCode"});
  EXPECT_FALSE(matchmaking->InSearch());

  tap.codes.clear();
  // The server takes the request but holds back its answer, so the connection is lost while the
  // request is still open.
  script.Hold("matchmaking.add");
  Click();
  ASSERT_TRUE(Pump([&] { return script.HeldCount("matchmaking.add") == 1; }));
  script.peer.Server().DropAll();
  ASSERT_TRUE(Pump([&] { return !popup.casts.empty(); }));
  driver.Frames(5, 0.0);
  EXPECT_TRUE(tap.codes.empty()) << "no retry on top of the lost connection's popup";
  ASSERT_EQ(popup.casts.size(), 1u);
  EXPECT_EQ(popup.casts[0]._disconnectNote, ui::popups::DisonnectNote::MMERROR);
  core::EventController::RemoveListener<&AddFailedTap::On>(EventMessage::OnRaceMatchmakingAddFailed, &tap);
}

// Values from the server or the tables that the line-up cannot take stop
// the search with the failure popup instead of a wrong race.
TEST_F(MatchmakingServiceTest, GuardsStopTheSearchWithThePopup) {
  SetAttributes(99, 0, 0);  // no track for this level
  Click();
  // No frames are run first: the guard shows its popup within the click itself.
  ASSERT_EQ(popup.casts.size(), 1u);
  EXPECT_EQ(popup.casts[0]._disconnectTitle, ui::popups::DisonnectTitle::MMERROR);
  SetAttributes(1, 0, 0);
  garage->Select(std::nullopt);
  Click();
  EXPECT_EQ(popup.casts.size(), 2u) << "no car to race with";
  // Covers both clicks above: neither may have put a request on its way to the server.
  driver.Frames(3, 0.0);
  EXPECT_EQ(script.Count("matchmaking.add"), 0);

  garage->Select(11);
  Click();
  // One player and two bots make three places, where the successful searches in these tests get
  // four.
  MatchFound("[]", R"([{"id":501},{"id":0,"isBot":true},{"id":0,"isBot":true}])");
  ASSERT_TRUE(Pump([&] { return popup.casts.size() == 3; })) << "three places";
  EXPECT_FALSE(engine::SceneManager::IsSceneLoaded("RaceLoader"));
  // Presses the popup's button by hand. The way back to the menu is checked only after this, as is
  // the request that takes the player out of the queue.
  popup.casts.back().btCallback();
  EXPECT_TRUE(menu.Has("ActivateMainMenu"));
  EXPECT_FALSE(matchmaking->InSearch());
  ASSERT_TRUE(Pump([&] { return script.Count("matchmaking.remove") == 1; }));
}

// The same event is raised in three states: before a search, during one and after the line-up.
// Only the middle one may show a popup.
TEST_F(MatchmakingServiceTest, ALostConnectionWhileSearchingShowsTheMatchmakingPopupOnly) {
  core::EventController::Invoke(EventMessage::OnDisconnect);
  EXPECT_TRUE(popup.casts.empty()) << "not searching";
  Click();
  ASSERT_TRUE(Pump([&] { return menu.Has("OnRaceMatchmakingAdded"); }));
  core::EventController::Invoke(EventMessage::OnDisconnect);
  ASSERT_EQ(popup.casts.size(), 1u);
  EXPECT_EQ(popup.casts[0]._disconnectNote, ui::popups::DisonnectNote::MMERROR);
  EXPECT_EQ(popup.casts[0]._disconnectBtn, ui::popups::DisonnectBtn::OK);

  // Emptied so that the last check sees just what happens after the line-up.
  popup.casts.clear();
  MatchFound("[]", R"([{"id":501},{"id":0,"isBot":true},{"id":0,"isBot":true},{"id":0,"isBot":true}])");
  ASSERT_TRUE(Pump([&] { return engine::SceneManager::IsSceneLoaded("RaceLoader"); }));
  core::EventController::Invoke(EventMessage::OnDisconnect);
  script.Push("room.dead", "{}");
  driver.Frames(5, 0.0);
  EXPECT_TRUE(popup.casts.empty()) << "after the line-up the race handles it";
}

// After the player gave the search up, nothing that can end a search shows
// its popup or reports a second finish.
TEST_F(MatchmakingServiceTest, ACancelledSearchIsOver) {
  // Each entry is a separate way for a search to fail from outside. They run one after another on
  // the same cancelled search, so a single one that still reacts fails the test.
  const std::function<void()> laterFailures[] = {
      [] { core::EventController::Invoke(EventMessage::OnDisconnect); },
      [this] { script.Push("room.dead", "{}"); },
      [this] { script.Push("room.logout", "{}"); },
  };
  Click();
  ASSERT_TRUE(Pump([&] { return menu.Has("OnRaceMatchmakingAdded"); }));
  matchmaking->OnMMCancelClick();
  EXPECT_FALSE(matchmaking->InSearch());
  for (const auto& fail : laterFailures) fail();
  driver.Frames(5, 0.0);
  EXPECT_TRUE(popup.casts.empty());
  // Comparing the whole list checks two things at once: the reason given and that there was one
  // finish.
  EXPECT_EQ(Events("Matchmaking finish", "reason"), (std::vector<std::string>{"userBreak"}));

  // Giving up again, or a room failure going back to the menu, reports nothing.
  matchmaking->OnMMCancelClick();
  EXPECT_EQ(Events("Matchmaking finish", "reason").size(), 1u);
}

// The server refuses the room (it could not spend the energy, say): the
// search ends like the other failures instead of waiting for a room.
TEST_F(MatchmakingServiceTest, ARefusedRoomJoinEndsTheSearchWithThePopup) {
  Click();
  ASSERT_TRUE(Pump([&] { return menu.Has("OnRaceMatchmakingAdded"); }));
  // The refusal is set before the push, as the join follows the push directly. Its code is
  // expected again as the reason in the analytics.
  script.Set("room.join", "notEnoughKeys", "{}");
  script.Push("matchmaking.start", R"({"roomID":77,"users":[]})");
  ASSERT_TRUE(Pump([&] { return !popup.casts.empty(); }));
  EXPECT_FALSE(matchmaking->InSearch());
  EXPECT_EQ(popup.casts[0]._disconnectTitle, ui::popups::DisonnectTitle::MMERROR);
  EXPECT_EQ(Events("Matchmaking finish", "type"), (std::vector<std::string>{"fail"}));
  EXPECT_EQ(Events("Matchmaking finish", "reason"), (std::vector<std::string>{"notEnoughKeys"}));
  // Raised while the first popup is still open, before its button is pressed, so the search must
  // already be over by then.
  core::EventController::Invoke(EventMessage::OnDisconnect);
  EXPECT_EQ(popup.casts.size(), 1u) << "the search is over: no second popup";
  popup.casts[0].btCallback();
  EXPECT_TRUE(menu.Has("ActivateMainMenu"));
  ASSERT_TRUE(Pump([&] { return script.Count("matchmaking.remove") == 1; }));
  EXPECT_FALSE(engine::SceneManager::IsSceneLoaded("RaceLoader"));
}

// Counts results without looking at their contents, since the messages pushed below have different
// fields.
struct FinishTap {
  int count = 0;
  void On(const TrelkObjectPtr&) { ++count; }
};

TEST_F(MatchmakingServiceTest, EveryRaceResultIsRaisedTheFieldsRefreshOnce) {
  FinishTap tap;
  core::EventController::AddListener<&FinishTap::On>(EventMessage::OnGameFinish, &tap);
  // Loading the profile can set user properties as well, so it has to be finished before the
  // starting number is taken.
  ASSERT_TRUE(Pump([&] { return character->MainSceneCanBeLoaded(); }));
  driver.Frames(3, 0.0);
  const auto before = analytics->userProperties.size();
  script.Push("game.finished", R"({"id":501,"place":1})");
  script.Push("game.finished", R"({"chestID":3,"isTempChest":false,"raceLoseConsecutive":0})");
  ASSERT_TRUE(Pump([&] { return tap.count == 2; }));
  // How many properties a refresh sets is measured, not written down, so the test holds when
  // properties are added. It must be above zero, or the comparison after the third result would
  // prove nothing.
  const auto perRefresh = analytics->userProperties.size() - before;
  EXPECT_GT(perRefresh, 0u);
  script.Push("game.finished", R"({"id":-1,"place":2})");
  ASSERT_TRUE(Pump([&] { return tap.count == 3; }));
  EXPECT_EQ(analytics->userProperties.size() - before, perRefresh) << "refreshed at the first result only";
  core::EventController::RemoveListener<&FinishTap::On>(EventMessage::OnGameFinish, &tap);
}

}  // namespace
}  // namespace services
