#pragma once

#include <array>
#include <chrono>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "interfaces/services/leaderboard_period.h"
#include "services/leaderdoard.h"

namespace services {

class LeaderboardResultHandler;

// Decides when the boards are refreshed (start, resume at most once a
// minute, after a race, at the end of a run), writes the player's places and
// scores to the settings and hands a finished run's result to the result
// handler. A persistent component of the menu scene.
class LeaderboardManager : public platform::engine::Component {
 public:
  static constexpr int kRequestInterval = 60;
  // Stored ends are pushed this far past the run's end.
  static constexpr int kEndMargin = 60;
  static constexpr float kConnectionPoll = 0.3f;

  int unixTimestamp = 0;
  int period1EndTs = 0, period2EndTs = 0, period3EndTs = 0;
  std::chrono::system_clock::time_point requestTime;
  // Handed in by whoever builds the manager (the menu scene: the handler on
  // the same object).
  platform::engine::WeakRef<LeaderboardResultHandler> resultHandler;
  std::array<LbUserData, 3> lbUserDatas{};

  void GetLeaderboard(bool useDelay);
  void GetPreviousLeaderboards();
  void OnLeaderboardFinished(LeaderboardPeriod period);
  void CastResultPopup(int place, LeaderboardPeriod period);
  void LeaderboardReceived(LeaderboardPeriod period);
  void PreviousLeaderboardReceived(LeaderboardPeriod period);
  void SetUserAttributes(const Leaderdoard& board, LeaderboardPeriod period);

  static std::string EndKey(LeaderboardPeriod period) { return std::string(services::ToString(period)) + "endTs"; }
  static std::string ShownKey(LeaderboardPeriod period) { return std::string(services::ToString(period)) + "shown"; }

 protected:
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<LeaderboardManager>(); }

 private:
  platform::engine::Routine LoadTables();
  platform::engine::Routine LoadPrevious(LeaderboardPeriod period);
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace services
