/*
 * Sends board requests to the server module and keeps the latest reply per period, with current
 * and finished runs in separate maps. Both kinds of request end in OnReply, which stores the board
 * and then announces it by event, so listeners fetch the data through the getters. Callbacks reach
 * the service through a weak handle, so a late reply after its destruction is dropped.
 */
#include "services/leaderboard_service.h"

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_leaderboard.h"

namespace services {

namespace engine = platform::engine;

// The shared cell holds a plain pointer to the service. Callbacks keep only a weak reference to
// the cell, so a pending request does not prolong the service's life.
LeaderboardService::LeaderboardService() : self_(std::make_shared<LeaderboardService*>(this)) {}

// Covers a callback that has already locked the cell: it then finds null instead of a destroyed
// service.
LeaderboardService::~LeaderboardService() { *self_ = nullptr; }

void LeaderboardService::LoadTable(LeaderboardPeriod period) {
  const auto& module = server_api::TrelkApi::Leaderboard();
  // Without the module no request is made, so no event follows either.
  if (!module) return;
  std::weak_ptr<LeaderboardService*> weak = self_;
  module->Get(std::string(ToString(period)), 1, kLimit, true, false, 0,
              [weak](const std::string& code, const std::string& board, const auto& list, const auto& self,
                     float timeLeft, std::int32_t run, std::int32_t, std::int32_t endTS) {
                if (auto s = weak.lock(); s && *s) (*s)->OnReply(false, code, board, list, self, timeLeft, run, endTS);
              });
}

void LeaderboardService::LoadPreviousTable(LeaderboardPeriod period) {
  const auto& module = server_api::TrelkApi::Leaderboard();
  if (!module) return;
  std::weak_ptr<LeaderboardService*> weak = self_;
  // Asks with a limit of 0 where LoadTable uses kLimit, and passes true to OnReply so that the
  // answer goes into the map of previous boards.
  module->Get(std::string(ToString(period)), 1, 0, true, true, 0,
              [weak](const std::string& code, const std::string& board, const auto& list, const auto& self,
                     float timeLeft, std::int32_t run, std::int32_t, std::int32_t endTS) {
                if (auto s = weak.lock(); s && *s) (*s)->OnReply(true, code, board, list, self, timeLeft, run, endTS);
              });
}

void LeaderboardService::OnReply(bool previous, const std::string& errorCode, const std::string& boardID,
                                 const std::vector<server_api::LeaderboardRecord>& list,
                                 const server_api::LeaderboardRecord& self, float timeLeft, int period, int endTS) {
  // Each reply gets a new object, so a caller still holding an earlier board keeps it unchanged.
  auto board = std::make_shared<Leaderdoard>();
  board->leaderboard = list;
  board->selfResult = self;
  board->endTS = endTS;
  board->timeLeft = timeLeft;
  board->period = period;
  board->errorCode = errorCode;
  // A board ID that cannot be parsed is filed under exp_7days.
  const LeaderboardPeriod p = ParseLeaderboardPeriod(boardID).value_or(LeaderboardPeriod::exp_7days);
  const std::string key = "lb " + std::string(ToString(p)) + " place";
  const std::string place = std::to_string(self.place);
  if (!previous) {
    // Only the current run's place is stored; the branch for the previous run uses the key just
    // for its log line.
    core::PlayerPrefsHelper::SetInt(key, self.place);
    engine::Log::Info("ЛБ моё место : " + key + " = " + place);
    // Must come before the event, since listeners such as LeaderboardManager ask for the board
    // while handling it.
    _leaderboards[p] = board;
    engine::Log::Info("Done");
    core::EventController::Invoke(core::EventMessage::LeaderboardReceived, p);
  } else {
    engine::Log::Info("Прошлый ЛБ моё место : " + key + " = " + place);
    _previousLeaderboards[p] = board;
    engine::Log::Info("Previous leaderboard load done");
    core::EventController::Invoke(core::EventMessage::PreviousLeaderboardReceived, p);
  }
}

std::shared_ptr<Leaderdoard> LeaderboardService::GetLeaderboard(LeaderboardPeriod period) {
  const auto it = _leaderboards.find(period);
  // Uses find because operator[] would insert an empty entry for a period that has not been
  // answered.
  return it == _leaderboards.end() ? nullptr : it->second;
}

std::shared_ptr<Leaderdoard> LeaderboardService::GetPreviousLeaderboard(LeaderboardPeriod period) {
  const auto it = _previousLeaderboards.find(period);
  return it == _previousLeaderboards.end() ? nullptr : it->second;
}

}  // namespace services
