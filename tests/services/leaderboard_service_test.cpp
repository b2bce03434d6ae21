/*
 * Runs the leaderboard manager, service and result handler against a scripted server and a clock
 * the tests move by hand. The manager's requests are answered from Boards; the answers end up in
 * the service, in the player prefs and, for a finished run with a result, in the handler's list
 * and then the popup queue. The server script reads Boards under the fixture's mutex, so a test
 * changes them through Locked. Requests are counted from the start of a test, so each wait names a
 * running total.
 */
#include "services/leaderboard_service.h"

#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/wall_clock.h"
#include "interfaces/ui/popups/i_popup_tournament_result_service.h"
#include "meta_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "services/leaderboard_manager.h"
#include "services/leaderboard_result_handler.h"

namespace services {
namespace {

namespace pe = platform::engine;
using core::PlayerPrefsHelper;
using server_client::TrelkObject;

// The server's three boards: a run number and an end per board, the player's row.
struct Boards {
  // Tests fill this by position, so the field order matters: {11, end, 2, 30, 3, 80} is run 11
  // with place 2 and score 30, preceded by a run with place 3 and score 80.
  struct Board {
    int run = 10;
    std::int64_t end = 0;
    int place = 0;
    double score = 0;
    int prevPlace = 0;
    double prevScore = 0;
  };
  std::map<std::string, Board> byId;
  std::string code = "ok";

  // One board record serves both kinds of request. The previous run is reported with a number one
  // lower and an end 1000 seconds earlier, so run 10 yields a finished run 9.
  std::pair<std::string, std::string> Answer(const TrelkObject& in) {
    const std::string id = in.SafeGetString("boardID", "");
    // An error carries an empty object, so the client gets no board id, no period and no end.
    if (code != "ok") return {code, "{}"};
    // The lookup adds a default board for an id it does not know, with run 10, end 0 and no place.
    const Board& b = byId[id];
    const bool prev = in.SafeGetValue<bool>("getPrev", false);
    const int place = prev ? b.prevPlace : b.place;
    const double score = prev ? b.prevScore : b.score;
    return {"ok", R"({"boardID":")" + id + R"(","list":[{"id":7,"place":1,"score":900.0,"info":"{}"}],)" +
                      R"("self":{"id":501,"place":)" + std::to_string(place) + R"(,"score":)" + std::to_string(score) +
                      R"(},"timeLeft":100.5,"period":)" + std::to_string(prev ? b.run - 1 : b.run) +
                      R"(,"endTS":)" + std::to_string(prev ? b.end - 1000 : b.end) + "}"};
  }
};

class LeaderboardTest : public testing::MetaGameTest {
 protected:
  static constexpr std::int64_t kStart = 1'700'000'000;

  // The clock reads the member now on each call, so a test moves time just by assigning to it. The
  // service is registered here because StartManager passes none to the manager.
  void SetUp() override {
    MetaGameTest::SetUp();
    core::WallClock::Set([this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); });
    registry.RegisterInstance<ILeaderboardService>(service);
    // All three runs end one hour after the start. Only the week gets a place and a score, so the
    // other two boards cover a player without a result.
    for (const char* id : {"exp_7days", "exp_30days", "exp_90days"}) boards.byId[id] = Boards::Board{10, kStart + 3600};
    boards.byId["exp_7days"].place = 4;
    boards.byId["exp_7days"].score = 12.9;
    script.Handle("leaderboard.get", [this](const TrelkObject& in) {
      // Requests may be answered while a test is changing the boards, hence the lock on both
      // sides.
      std::lock_guard lock(mutex);
      return boards.Answer(in);
    });
  }
  void TearDown() override {
    // Some tests do not call StartManager, so the weak reference is checked first. The manager is
    // destroyed before the base fixture takes down what it uses.
    if (managerObject.IsAlive()) pe::Object::DestroyImmediate(managerObject.Get());
    MetaGameTest::TearDown();
  }
  void StartManager() {
    auto* go = pe::GameObject::Create("LeaderboardManager");
    handler = go->AddComponent<LeaderboardResultHandler>();
    manager = go->AddComponent<LeaderboardManager>();
    // The handler is linked before the first frame runs, so the manager has it when the first
    // answers arrive.
    manager->resultHandler = pe::WeakRef<LeaderboardResultHandler>(handler);
    managerObject = pe::WeakRef<pe::GameObject>(go);
    driver.Frame(0.0);
  }
  // The requests for one board, current or previous.
  int Asked(const std::string& id, bool previous) const {
    // The comparison adds 1 or 0 per request. A request without getPrev counts as one for the
    // current run.
    int n = 0;
    for (const auto& r : script.Requests("leaderboard.get"))
      n += r->SafeGetString("boardID", "") == id && r->SafeGetValue<bool>("getPrev", false) == previous;
    return n;
  }
  // The argument is the total number of requests since the test began, not the number of new ones.
  // The extra frames let the answers be handled without passing time. A failed assertion here
  // leaves only this helper, and the calling test goes on.
  void WaitAnswered(int requests) {
    ASSERT_TRUE(PumpFor("leaderboard.get", requests));
    Fence();
    driver.Frames(3, 0.0);
  }
  // The mutex is not recursive, so the callable must not lock it again.
  template <class F>
  void Locked(F f) {
    std::lock_guard lock(mutex);
    f();
  }

  std::int64_t now = kStart;
  std::mutex mutex;
  Boards boards;
  std::shared_ptr<LeaderboardService> service = std::make_shared<LeaderboardService>();
  pe::WeakRef<pe::GameObject> managerObject;
  // Both components belong to the game object. The pointers stay null until StartManager runs, and
  // one test uses that to tell its first pass from its second.
  LeaderboardManager* manager = nullptr;
  LeaderboardResultHandler* handler = nullptr;
};

TEST_F(LeaderboardTest, TheThreeBoardsAreFetchedAndStoredWithThePlayersPlaces) {
  Locked([&] {
    boards.byId["exp_30days"].prevPlace = 10;
    boards.byId["exp_30days"].prevScore = 55;
  });
  StartManager();
  // Six requests are expected: the current and the previous run of each of the three boards.
  WaitAnswered(6);
  for (const char* id : {"exp_7days", "exp_30days", "exp_90days"}) {
    EXPECT_EQ(Asked(id, false), 1) << id;
    EXPECT_EQ(Asked(id, true), 1) << id;
  }
  const auto current = script.Requests("leaderboard.get").front();
  EXPECT_EQ(current->SafeGetValue<std::int32_t>("minPlace", 0), 1);
  EXPECT_EQ(current->SafeGetValue<std::int32_t>("limit", 0), 100);
  EXPECT_TRUE(current->SafeGetValue<bool>("getSelf", false));
  for (const auto& r : script.Requests("leaderboard.get"))
    if (r->SafeGetValue<bool>("getPrev", false)) {
      EXPECT_FALSE(r->ContainsKey("limit")) << "the previous form";
    }

  const auto week = service->GetLeaderboard(LeaderboardPeriod::exp_7days);
  ASSERT_NE(week, nullptr);
  EXPECT_EQ(week->leaderboard.size(), 1u);
  EXPECT_EQ(week->selfResult.place, 4);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("lb exp_7days place", -1), 4);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("topPlace7", -1), 4);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("topScore7", -1), 12) << "truncated";
  // Place 0 is stored as well; the fallback of -1 would show up if nothing had been written.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("topPlace90", -1), 0);
  // The stored end is 60 seconds later than the server's, so the client waits a minute beyond the
  // end of a run.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_30daysendTs", 0), kStart + 3600 + 60);
  EXPECT_NE(service->GetPreviousLeaderboard(LeaderboardPeriod::exp_90days), nullptr);

  // The finished 30-day run had the player at place 10: one result, kept for a restart.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_30daysshown", 0), 9);
  // The key holds the number of the last finished run handled: the server's current run is 10, so
  // this is 9.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_7daysshown", 0), 9) << "marked even without a result";
  ASSERT_EQ(handler->lbResultPopupsData.size(), 1u);
  // Type 1 stands for the 30-day board, and the restore test reads it back as that period.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("lbType", 99), 1);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("lbPlace", 0), 10);
  driver.Frames(3, 0.0);
  EXPECT_TRUE(popups->queue.empty()) << "only over the showroom";
  // Loading this scene is what lets the waiting result reach the popup queue.
  pe::SceneManager::RegisterScene("TempScene", 2, [](const pe::Scene&) {});
  pe::SceneManager::LoadScene("TempScene");
  driver.Frames(2, 0.0);
  ASSERT_EQ(popups->queue.size(), 1u);
  EXPECT_EQ(popups->queue[0].popupType, core::TypeToken::Of<ui::popups::IPopupTournamentResultService>());
  EXPECT_TRUE(std::any_cast<bool>(popups->queue[0].popupData[0])) << "place 10 is in the top ten";
  EXPECT_EQ(std::any_cast<int>(popups->queue[0].popupData[1]), 10);

  // The same finished run again changes nothing.
  service->LoadPreviousTable(LeaderboardPeriod::exp_30days);
  // Run 9 is already stored as shown, so this seventh answer adds no result. The empty list also
  // proves that showing the popup used up the first one.
  WaitAnswered(7);
  EXPECT_TRUE(handler->lbResultPopupsData.empty());
}

TEST_F(LeaderboardTest, ResumesAreThrottledAndRaceExitsAreNot) {
  StartManager();
  WaitAnswered(6);
  // Thirty seconds after the first requests a resume is ignored; at sixty it is accepted. It
  // fetches only the three current boards, taking the total from 6 to 9.
  now += 30;
  driver.Engine().SetApplicationPause(true);
  driver.Engine().SetApplicationPause(false);
  // Nothing should be sent here, so there is no request to wait for and Fence is used instead.
  Fence();
  EXPECT_EQ(Asked("exp_7days", false), 1) << "30 seconds after the last request";
  now += 30;
  driver.Engine().SetApplicationPause(true);
  driver.Engine().SetApplicationPause(false);
  WaitAnswered(9);
  EXPECT_EQ(Asked("exp_90days", false), 2);
  now += 1;
  // This direct call comes one second after the last requests and still goes out, so the limit
  // applies to resumes alone.
  manager->GetLeaderboard(false);
  WaitAnswered(12);
  EXPECT_EQ(Asked("exp_30days", false), 3);
}

TEST_F(LeaderboardTest, TheEndOfARunAsksForItsResultAndTheNextRun) {
  StartManager();
  WaitAnswered(6);
  Locked([&] {
    // Only the week moves on to run 11. The other two boards keep their old end, which by then has
    // passed and must not be stored again.
    boards.byId["exp_7days"] = Boards::Board{11, kStart + 7 * 86400, 2, 30, 3, 80};
  });
  // This is exactly the stored end, 3660 seconds after the start. The comparison is strict, so the
  // requests go out one second later.
  now = kStart + 3600 + 60;
  driver.Frame(0.0);
  EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_7daysendTs", -1), kStart + 3660) << "not yet past";
  now += 1;
  driver.Frame(0.0);
  WaitAnswered(12);
  EXPECT_EQ(Asked("exp_7days", true), 2) << "the finished run of each ended board";
  EXPECT_EQ(Asked("exp_7days", false), 2) << "one refresh for the runs that ended together";
  EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_7daysendTs", 0), kStart + 7 * 86400 + 60) << "the next run";
  // The finished run is now 10, above the 9 stored as shown, so its place 3 becomes a new result.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("lbPlace", 0), 3);
  EXPECT_EQ(handler->lbResultPopupsData.back().period, LeaderboardPeriod::exp_7days);
}

TEST_F(LeaderboardTest, ErrorsAndStaleAnswersStoreNoEndSoNothingAsksEveryFrame) {
  struct Case {
    const char* name;
    std::string code;
    std::int64_t end;
  };
  for (const Case& c : {Case{"error without data", "notAllowed", 0}, Case{"an end already past", "ok", kStart - 600}}) {
    SCOPED_TRACE(c.name);
    // Both passes start from 0, and the read below falls back to -1, so the check tells a stored 0
    // from a missing key.
    for (const char* key : {"exp_7daysendTs", "exp_30daysendTs", "exp_90daysendTs"}) PlayerPrefsHelper::SetInt(key, 0);
    Locked([&] {
      boards.code = c.code;
      for (auto& [id, b] : boards.byId) b.end = c.end;
    });
    const int before = script.Count("leaderboard.get");
    // The first pass creates the manager, whose start sends the requests; the second reuses it and
    // asks directly.
    manager ? manager->GetLeaderboard(false) : StartManager();
    WaitAnswered(before + 3);
    EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_7daysendTs", -1), 0);
    const int after = script.Count("leaderboard.get");
    // A stored end in the past would trigger new requests on each of these frames, which the
    // unchanged count rules out.
    driver.Frames(30, 0.0);
    Fence();
    EXPECT_EQ(script.Count("leaderboard.get"), after);
    EXPECT_NE(service->GetLeaderboard(LeaderboardPeriod::exp_7days), nullptr) << "kept whatever its code";
  }
}

TEST_F(LeaderboardTest, AFirstRunAsksNothingAtStart) {
  // The flag is set before the manager exists, because it is the start itself that must stay
  // silent.
  PlayerPrefsHelper::SetInt("tutor", 1);
  StartManager();
  driver.Frames(5, 0.0);
  Fence();
  EXPECT_EQ(script.Count("leaderboard.get"), 0);
}

TEST_F(LeaderboardTest, AnUnknownBoardIsTheWeekAndAPreviousBoardNeedsAPlaceAndAScore) {
  StartManager();
  WaitAnswered(6);
  // The request is for the 90-day board but the answer names an unknown one. The service files the
  // answer by the id it carries and falls back to the week.
  script.Handle("leaderboard.get", [](const TrelkObject&) {
    return std::pair<std::string, std::string>{"ok", R"({"boardID":"exp_1day","self":{"place":77,"score":1},"period":3})"};
  });
  service->LoadTable(LeaderboardPeriod::exp_90days);
  WaitAnswered(7);
  EXPECT_EQ(service->GetLeaderboard(LeaderboardPeriod::exp_7days)->selfResult.place, 77);

  struct Case {
    int place;
    double score;
    int run;
    bool queued;
  };
  // The run number rises through the first three cases, so only place and score decide them: place
  // 0 fails, 0.9 is too low, and 1 is enough. The fourth case repeats run 22 and is dropped as
  // already shown. The run is stored even when nothing is queued.
  for (const Case& c : {Case{0, 50, 20, false}, Case{5, 0.9, 21, false}, Case{5, 1, 22, true}, Case{5, 1, 22, false}}) {
    handler->lbResultPopupsData.clear();
    const std::string json = R"({"boardID":"exp_90days","self":{"place":)" + std::to_string(c.place) +
                             R"(,"score":)" + std::to_string(c.score) + R"(},"period":)" + std::to_string(c.run) + "}";
    // The text is captured by value because the script keeps this handler after the loop's own
    // string is gone.
    script.Handle("leaderboard.get", [json](const TrelkObject&) { return std::pair<std::string, std::string>{"ok", json}; });
    const int before = script.Count("leaderboard.get");
    service->LoadPreviousTable(LeaderboardPeriod::exp_90days);
    WaitAnswered(before + 1);
    EXPECT_EQ(handler->lbResultPopupsData.size(), c.queued ? 1u : 0u) << c.place << " " << c.score << " " << c.run;
    EXPECT_EQ(PlayerPrefsHelper::GetInt("exp_90daysshown", 0), c.run);
  }
}

TEST_F(LeaderboardTest, TheResultHandlerRestoresOneResultAndNamesItsPeriod) {
  struct Case {
    int type, place;
    std::size_t restored;
  };
  // Only a type that names one of the three boards is restored: 99 and 3 lie above the range and
  // -1 below it, while 1 brings back the 30-day result.
  for (const Case& c : {Case{99, 0, 0}, Case{3, 5, 0}, Case{1, 57, 1}, Case{-1, 5, 0}}) {
    PlayerPrefsHelper::SetInt("lbType", c.type);
    PlayerPrefsHelper::SetInt("lbPlace", c.place);
    auto* h = pe::GameObject::Create("Handler")->AddComponent<LeaderboardResultHandler>();
    driver.Frame(0.0);
    ASSERT_EQ(h->lbResultPopupsData.size(), c.restored) << c.type;
    if (c.restored) {
      EXPECT_EQ(h->lbResultPopupsData[0].period, LeaderboardPeriod::exp_30days);
      EXPECT_EQ(h->lbResultPopupsData[0].place, 57);
    }
    // The handler is destroyed so that it cannot act alongside the one created for the next case.
    pe::Object::DestroyImmediate(h->GetGameObject());
  }
  auto* h = pe::GameObject::Create("Handler")->AddComponent<LeaderboardResultHandler>();
  // Places 10 and 11 lie on either side of the top-ten limit, so the first popup carries true and
  // the second false.
  for (int place : {10, 11}) h->CastResultPopup(place, LeaderboardPeriod::exp_7days);
  ASSERT_EQ(popups->queue.size(), 2u);
  EXPECT_FALSE(std::any_cast<bool>(popups->queue[1].popupData[0])) << "11 is outside the top ten";
  EXPECT_TRUE(std::any_cast<bool>(popups->queue[0].popupData[0]));
}

// Where no communicator runs (the menu shown without a server), the wait for
// a connection makes none of its own.
using LeaderboardWithoutServerTest = testing::ServicesTest;

TEST_F(LeaderboardWithoutServerTest, ThePreviousBoardsWaitWithoutMakingACommunicator) {
  PlayerPrefsHelper::SetInt("tutor", 0);
  pe::GameObject::Create("LeaderboardManager")->AddComponent<LeaderboardManager>();
  // A second in steps of a tenth gives the wait about ten frames in which it could wrongly create
  // a communicator.
  driver.RunFor(1.0, 0.1);
  EXPECT_FALSE(server_client::TrelkCommunicator::InstanceInitialized());
}

}  // namespace
}  // namespace services
