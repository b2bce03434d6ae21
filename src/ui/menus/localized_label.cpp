/*
 * Fills a label with the localised text of its term and lists the terms used by the menu screens.
 */
#include "ui/menus/localized_label.h"

#include "core/localization_controller.h"

namespace ui::menus {

void LocalizedLabel::Refresh() {
  // Without a Label on the same object nothing happens.
  if (auto* label = GetGameObject()->GetComponent<platform::ui::Label>())
    label->SetText(core::LocalizationController::GetString(term));
}

const std::vector<std::string>& MenuTerms() {
  // Built on the first call and kept for the rest of the program, so callers may hold the returned
  // reference. A new menu term has to be added here by hand.
  static const std::vector<std::string> terms = {
      "MENU_START", "MENU_TAB_GARAGE", "MENU_TAB_LEADERBOARD", "MENU_TAB_LOBBY", "MENU_TAB_PROFILE",
      "MENU_LOGIN_FACEBOOK", "MENU_NO_CONNECTION", "MENU_PRIZE_TITLE", "LEVEL", "EXPERIENCE", "CAR_UPGRADE",
      "MATERIALS_INSTALLING", "MENU_SHOP_VIP", "MENU_SHOP_CHESTS", "EXCHANGE",
      "MENU_OPTIONS", "OPTIONS_SAVE", "OPTIONS_TERMS", "BTN_OK", "BTN_CLOSE", "BTN_OPEN", "BTN_BUY", "BTN_YES", "BTN_NO",
      "BTN_UPDATE", "BTN_UNLOCK", "BTN_RETRY", "GARAGE_ASSEMBLE", "GARAGE_UPGRADE", "GARAGE_SPEED_UP", "GARAGE_WATCH_AD",
      "GARAGE_AD", "GARAGE_PAINT", "PROFILE_RACES", "PROFILE_VICTORIES", "PROFILE_WINRATE", "PROFILE_RECORD",
      "PROFILE_BOOSTS", "PROFILE_FALLS", "PROFILE_REACTION",
  };
  return terms;
}

}  // namespace ui::menus
