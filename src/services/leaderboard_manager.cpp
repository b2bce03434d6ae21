/*
 * Requests the three experience boards and watches the end of each run. A reply arrives as an
 * event: the current board leaves an end stamp in the settings, and Update compares that stamp
 * with the clock on each frame. A stamp that has passed starts the load of the finished run's
 * board, whose own event can lead to one result popup. The stamps and the last handled run numbers
 * live in the settings, so this cycle carries on after a restart.
 */
#include "services/leaderboard_manager.h"

#include <cmath>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "core/wall_clock.h"
#include "platform/engine/log.h"
#include "server_client/trelk_communicator.h"
#include "services/leaderboard_result_handler.h"

namespace services {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;

namespace {

// The order must match the ends array in Update, which pairs period1EndTs to period3EndTs with
// these entries by index.
constexpr LeaderboardPeriod kPeriods[3] = {LeaderboardPeriod::exp_7days, LeaderboardPeriod::exp_30days,
                                           LeaderboardPeriod::exp_90days};

// Truncates toward zero, so a score of 0.9 counts as 0 and earns no popup in
// PreviousLeaderboardReceived.
int WholeScore(float score) { return static_cast<int>(std::trunc(score)); }

std::chrono::system_clock::time_point LongAgo() {
  // 9 September 1999, so that the first throttled request always passes.
  return std::chrono::sys_days{std::chrono::year{1999} / 9 / 9};
}

}  // namespace

void LeaderboardManager::Start() {
  requestTime = LongAgo();
  DontDestroyOnLoad(GetGameObject());
  // A missing setting reads as 1 here, so nothing is requested at start until "tutor" has been
  // stored as 0.
  if (PlayerPrefsHelper::GetInt("tutor", 1) == 0) {
    GetLeaderboard(false);
    GetPreviousLeaderboards();
  }
  subscriptions_ +=
      EventController::Listen<&LeaderboardManager::LeaderboardReceived>(EventMessage::LeaderboardReceived, this);
  subscriptions_ += EventController::Listen<&LeaderboardManager::PreviousLeaderboardReceived>(
      EventMessage::PreviousLeaderboardReceived, this);
}

void LeaderboardManager::OnApplicationPause(bool paused) {
  if (!paused) GetLeaderboard(true);
}

void LeaderboardManager::GetLeaderboard(bool useDelay) {
  const auto now = core::WallClock::Now();
  // The cast drops fractions: 59.9 seconds count as 59 and are refused, 60 pass. A refused call
  // leaves requestTime alone, so repeated resumes do not prolong the wait.
  if (useDelay && std::chrono::duration_cast<std::chrono::seconds>(now - requestTime).count() < kRequestInterval) return;
  // Stamped for undelayed calls too, so a refresh at the end of a run also holds back the next
  // resume.
  requestTime = now;
  StartCoroutine(LoadTables());
}

engine::Routine LeaderboardManager::LoadTables() {
  if (auto* main = core::MainController::Instance())
    for (LeaderboardPeriod period : kPeriods) main->LoadTable(period);
  co_await engine::WaitForSeconds{1.0f};
}

void LeaderboardManager::GetPreviousLeaderboards() {
  for (LeaderboardPeriod period : kPeriods) OnLeaderboardFinished(period);
}

void LeaderboardManager::OnLeaderboardFinished(LeaderboardPeriod period) { StartCoroutine(LoadPrevious(period)); }

// Runs as one coroutine per period and polls without a limit until the communicator is connected.
// The wait is in real time, so a scaled or stopped game clock does not hold it up.
engine::Routine LeaderboardManager::LoadPrevious(LeaderboardPeriod period) {
  for (;;) {
    // Asked without making a communicator where there is none.
    if (server_client::TrelkCommunicator::InstanceInitialized() &&
        server_client::TrelkCommunicator::Instance()->Connected()) {
      if (auto* main = core::MainController::Instance()) main->LoadPreviousTable(period);
      co_return;
    }
    co_await engine::WaitForSecondsRealtime{kConnectionPoll};
  }
}

void LeaderboardManager::CastResultPopup(int place, LeaderboardPeriod period) {
  if (auto* handler = resultHandler.Get()) handler->AddLbResultPopupData(place, period);
}

void LeaderboardManager::Update() {
  // Kept in int seconds, the same unit and type as the stored ends it is compared with.
  unixTimestamp = static_cast<int>(core::WallClock::UnixSeconds());
  period1EndTs = PlayerPrefsHelper::GetInt(EndKey(LeaderboardPeriod::exp_7days), 0);
  period2EndTs = PlayerPrefsHelper::GetInt(EndKey(LeaderboardPeriod::exp_30days), 0);
  period3EndTs = PlayerPrefsHelper::GetInt(EndKey(LeaderboardPeriod::exp_90days), 0);
  const int ends[3] = {period1EndTs, period2EndTs, period3EndTs};
  bool ended = false;
  for (int i = 0; i < 3; ++i) {
    // 0 means that no end is stored. The end second itself still belongs to the run: an end of
    // 1060 is skipped at 1060 and handled at 1061.
    if (ends[i] == 0 || ends[i] >= unixTimestamp) continue;
    const LeaderboardPeriod period = kPeriods[i];
    engine::Log::Info("Период " + std::string(services::ToString(period)) + " окончен");
    OnLeaderboardFinished(period);
    // Clearing the stamp keeps the next frame from handling the same end again, and it lets
    // LeaderboardReceived store the next run's end, which it does only over a 0.
    PlayerPrefsHelper::SetInt(EndKey(period), 0);
    ended = true;
  }
  // Runs ending together need one refresh of the three boards, not one each.
  if (ended) GetLeaderboard(false);
}

void LeaderboardManager::LeaderboardReceived(LeaderboardPeriod period) {
  auto* main = core::MainController::Instance();
  const auto board = main ? main->GetLeaderboard(period) : nullptr;
  if (!board) return;
  // Only an answered run with an end still ahead is timed, so an error or a
  // stale answer cannot make every frame ask again.
  const int end = board->endTS + kEndMargin;
  // A stored end is not replaced by later replies; Update has to clear it first.
  if (PlayerPrefsHelper::GetInt(EndKey(period), 0) == 0) {
    // The margin counts here as well: endTS 1000 gives 1060, so a reply at 1030 is still timed and
    // one at 1060 is not.
    if (board->errorCode == "ok" && board->endTS > 0 && end > core::WallClock::UnixSeconds()) {
      PlayerPrefsHelper::SetInt(EndKey(period), end);
      engine::Log::Info("Leaderboard time set " + std::string(services::ToString(period)) + " endTs " + std::to_string(end));
    }
  }
  SetUserAttributes(*board, period);
}

void LeaderboardManager::SetUserAttributes(const Leaderdoard& board, LeaderboardPeriod period) {
  const int place = board.selfResult.place;
  const int score = WholeScore(board.selfResult.score);
  const char* suffix = period == LeaderboardPeriod::exp_7days ? "7" : period == LeaderboardPeriod::exp_30days ? "30" : "90";
  PlayerPrefsHelper::SetInt(std::string("topPlace") + suffix, place);
  PlayerPrefsHelper::SetInt(std::string("topScore") + suffix, score);
  // The enum value is the index, so the periods must keep the values 0 to 2.
  lbUserDatas[static_cast<std::size_t>(period)] = LbUserData{place, score};
}

void LeaderboardManager::PreviousLeaderboardReceived(LeaderboardPeriod period) {
  auto* main = core::MainController::Instance();
  const auto board = main ? main->GetPreviousLeaderboard(period) : nullptr;
  if (!board) return;
  // A missing setting reads as 0, so a board with run number 0 is taken as already handled.
  if (PlayerPrefsHelper::GetInt(ShownKey(period), 0) == board->period) return;
  if (board->selfResult.place != 0 && WholeScore(board->selfResult.score) > 0)
    CastResultPopup(board->selfResult.place, period);
  // Stored even when no popup was due, so a run without a place is not looked at again.
  PlayerPrefsHelper::SetInt(ShownKey(period), board->period);
}

}  // namespace services
