/*
 * Shows the picture that fits a prize's type and fills the popup's labels with localized text
 * carrying the level. InitDescription does both steps, while Init and UpdateTexts can also be
 * called separately.
 */
#include "ui/menus/ui_prize_popup.h"

#include <string>

#include "core/localization_controller.h"
#include "platform/engine/log.h"

namespace ui::menus {

namespace pe = platform::engine;

namespace {
constexpr const char* kTag = "<color=cyan>[LevelProgressController]: </color>";

void Show(const pe::WeakRef<pe::GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

// Replaces each "{0}" with the level: "Level {0}" with 7 becomes "Level 7". The search resumes at
// the inserted digits, which cannot contain the key, so the loop ends.
std::string FormatLevel(std::string text, int level) {
  const std::string key = "{0}";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
    text.replace(at, key.size(), std::to_string(level));
  return text;
}
}  // namespace

// All four groups are hidden first, so a popup reused for another type does not keep the earlier
// group; a chest leaves them all hidden.
void UiPrizePopup::Init(PrizeType type, int prizeInd) {
  for (auto* go : {&locationObj, &carObj, &paintObj, &avatarObj}) Show(*go, false);
  switch (type) {
    case PrizeType::TOWN:
      Show(locationObj, true);
      // Icons count from 1, so index 0 is as invalid as one past the end; either logs a warning
      // and the location group stays on.
      if (prizeInd >= 1 && prizeInd <= static_cast<int>(locationIcons.size())) Show(locationIcons[prizeInd - 1], true);
      else pe::Log::Warning(std::string(kTag) + "no location icon " + std::to_string(prizeInd));
      break;
    case PrizeType::AVATAR: Show(avatarObj, true); break;
    case PrizeType::CAR: Show(carObj, true); break;
    case PrizeType::CAR_COLOR: Show(paintObj, true); break;
    case PrizeType::CHEST: break;
  }
}

void UiPrizePopup::InitDescription(PrizeType type, int prizeInd, int level) {
  Init(type, prizeInd);
  UpdateTexts(level);
}

void UiPrizePopup::UpdateTexts(int level) {
  for (auto& label : texts)
    if (label) label->SetText(FormatLevel(core::LocalizationController::GetString(label->Text()), level));
}

}  // namespace ui::menus
