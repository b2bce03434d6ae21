#pragma once

#include <memory>

#include "interfaces/core/i_disposable.h"
#include "interfaces/services/leaderboard_period.h"

namespace services {

class ILeaderboardService : public core::IDisposable {
 public:
  virtual void LoadTable(LeaderboardPeriod period) = 0;
  virtual void LoadPreviousTable(LeaderboardPeriod period) = 0;
  // Null before a board of the period has arrived.
  virtual std::shared_ptr<Leaderdoard> GetLeaderboard(LeaderboardPeriod period) = 0;
  virtual std::shared_ptr<Leaderdoard> GetPreviousLeaderboard(LeaderboardPeriod period) = 0;
};

}  // namespace services
