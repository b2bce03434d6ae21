#pragma once

// The leaderboards ("leaderboard.get", "leaderboard.place"): runs of 7, 30
// and 90 days, scored by the experience of accepted race finishes.

#include <cstdint>
#include <string>

#include "account_store.h"
#include "request.h"
#include "server_settings.h"

namespace game_server {

// The player's card as leaderboard rows and chat lines carry it: JSON text
// of name, id, avatarURL, avatarID and level.
std::string PlayerInfoText(AccountStore& store, std::int64_t account);

class LeaderboardHandlers {
 public:
  LeaderboardHandlers(const ServerSettings& settings, AccountStore& store);
  void Register(Dispatch& dispatch);
  // A race's experience, scored on every board's current run.
  void AddScore(std::int64_t account, std::int64_t exp, std::int64_t now);

 private:
  std::string LeaderboardGet(Request& r);
  std::string LeaderboardPlace(Request& r);
  // The board's run at `now`, with its start and end when asked.
  std::int64_t BoardRun(const std::string& board, std::int64_t now, std::int64_t* start, std::int64_t* end) const;

  const ServerSettings& settings_;
  AccountStore& store_;
};

}  // namespace game_server
