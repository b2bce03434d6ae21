/*
 * Collects finished results in a list and turns them into popups, oldest first, once the showroom
 * scene is active. Each added result is also written to the settings, and the stored one is put
 * back into the list at start.
 */
#include "services/leaderboard_result_handler.h"

#include "core/localization_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/i_popup_tournament_result_service.h"
#include "interfaces/ui/popups/popup_model.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"

namespace services {

void LeaderboardResultHandler::AddLbResultPopupData(int place, LeaderboardPeriod period) {
  LbResultPopupData data{place, period};
  lbResultPopupsData.push_back(data);
  WriteToPrefs(data);
}

void LeaderboardResultHandler::ReadPrefs() {
  const int type = core::PlayerPrefsHelper::GetInt("lbType", kNone);
  // Rejects kNone, which stands for nothing stored, and keeps the cast below within the three
  // periods.
  if (type < 0 || type > 2) return;
  lbResultPopupsData.push_back({core::PlayerPrefsHelper::GetInt("lbPlace", 0), static_cast<LeaderboardPeriod>(type)});
}

void LeaderboardResultHandler::WriteToPrefs(const LbResultPopupData& data) {
  core::PlayerPrefsHelper::SetInt("lbType", static_cast<int>(data.period));
  core::PlayerPrefsHelper::SetInt("lbPlace", data.place);
}

void LeaderboardResultHandler::ClearPrefs() {
  // 99 lies outside the 0 to 2 that ReadPrefs accepts, so the next start adds nothing to the list.
  core::PlayerPrefsHelper::SetInt("lbType", kNone);
  core::PlayerPrefsHelper::SetInt("lbPlace", 0);
}

void LeaderboardResultHandler::Update() {
  if (lbResultPopupsData.empty() || platform::engine::SceneManager::GetActiveScene().Name() != kShowroomScene) return;
  // Copied, not referenced, because the erase below would shift the next element into its place or
  // leave the reference dangling.
  const LbResultPopupData first = lbResultPopupsData.front();
  lbResultPopupsData.erase(lbResultPopupsData.begin());
  CastResultPopup(first.place, first.period);
}

void LeaderboardResultHandler::CastResultPopup(int place, LeaderboardPeriod period) {
  platform::engine::Log::Info("Показываем попап");
  std::string name;
  switch (period) {
    case LeaderboardPeriod::exp_7days: name = core::LocalizationController::GetString("POPUP_LEADERBOARD_TOPNAME7"); break;
    case LeaderboardPeriod::exp_30days: name = core::LocalizationController::GetString("POPUP_LEADERBOARD_TOPNAME30"); break;
    case LeaderboardPeriod::exp_90days: name = core::LocalizationController::GetString("POPUP_LEADERBOARD_TOPNAME90"); break;
  }
  auto* main = core::MainController::Instance();
  if (!main) return;
  // The first value tells whether the place is in the top ten: 10 gives true, 11 gives false.
  main->AddPopupToQueue(
      ui::popups::PopupModel::Of<ui::popups::IPopupTournamentResultService>({place <= 10, place, name}));
}

}  // namespace services
