#pragma once

#include <memory>

#include "services/leaderboard_period.h"

namespace services {

class ILeaderboardService {
 public:
  virtual ~ILeaderboardService() = default;
  virtual void LoadTable(LeaderboardPeriod period) = 0;
  virtual void LoadPreviousTable(LeaderboardPeriod period) = 0;
  // Null before a board of the period has arrived.
  virtual std::shared_ptr<Leaderdoard> GetLeaderboard(LeaderboardPeriod period) = 0;
  virtual std::shared_ptr<Leaderdoard> GetPreviousLeaderboard(LeaderboardPeriod period) = 0;
  virtual void Dispose() = 0;
};

}  // namespace services
