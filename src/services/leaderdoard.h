#pragma once

#include <string>
#include <vector>

#include "server_api/leaderboard_record.h"
#include "interfaces/services/leaderboard_period.h"

namespace services {

// One received board.
class Leaderdoard {
 public:
  std::vector<server_api::LeaderboardRecord> leaderboard;
  // Place 0 and score 0 when the reply had none.
  server_api::LeaderboardRecord selfResult;
  float timeLeft = 0.0f;
  int endTS = 0;
  // The run number; only compared for equality.
  int period = 0;
  // The reply's code: an error reply is kept but carries no run to time.
  std::string errorCode;
};

// The player's place and whole score on one board.
struct LbUserData {
  int place = 0;
  int score = 0;
};

}  // namespace services
