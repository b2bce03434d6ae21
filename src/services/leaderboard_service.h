#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/core/inject.h"
#include "interfaces/services/i_leaderboard_service.h"
#include "services/leaderdoard.h"

namespace services {

// Asks the game server for the current and the just finished run of each
// experience board and keeps the last answer of each. Main thread only.
class LeaderboardService : public ILeaderboardService {
 public:
  using Dependencies = core::Inject<>;

  static constexpr int kLimit = 100;

  LeaderboardService();
  ~LeaderboardService() override;

  void LoadTable(LeaderboardPeriod period) override;
  void LoadPreviousTable(LeaderboardPeriod period) override;
  std::shared_ptr<Leaderdoard> GetLeaderboard(LeaderboardPeriod period) override;
  std::shared_ptr<Leaderdoard> GetPreviousLeaderboard(LeaderboardPeriod period) override;
  void SetFakeLiderboard() {}
  void Dispose() override {}

 private:
  void OnReply(bool previous, const std::string& errorCode, const std::string& boardID,
               const std::vector<server_api::LeaderboardRecord>& list, const server_api::LeaderboardRecord& self,
               float timeLeft, int period, int endTS);

  std::map<LeaderboardPeriod, std::shared_ptr<Leaderdoard>> _leaderboards;
  std::map<LeaderboardPeriod, std::shared_ptr<Leaderdoard>> _previousLeaderboards;
  std::shared_ptr<LeaderboardService*> self_;
};

}  // namespace services
