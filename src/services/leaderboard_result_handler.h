#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "interfaces/services/leaderboard_period.h"

namespace services {

// One finished run's result to announce; place counts from 1.
struct LbResultPopupData {
  int place = 0;
  LeaderboardPeriod period = LeaderboardPeriod::exp_7days;
};

// Keeps the finished runs' results still to announce, survives a restart
// through two settings (the last result only), and queues one tournament
// result popup per frame while the showroom scene is active.
class LeaderboardResultHandler : public platform::engine::Component {
 public:
  static constexpr int kNone = 99;
  static constexpr const char* kShowroomScene = "TempScene";

  std::vector<LbResultPopupData> lbResultPopupsData;

  void AddLbResultPopupData(int place, LeaderboardPeriod period);
  void CastResultPopup(int place, LeaderboardPeriod period);
  void ReadPrefs();
  void WriteToPrefs(const LbResultPopupData& data);
  void ClearPrefs();

 protected:
  void Start() override { ReadPrefs(); }
  void Update() override;
  std::unique_ptr<platform::engine::Component> Clone() const override {
    return std::make_unique<LeaderboardResultHandler>();
  }
};

}  // namespace services
