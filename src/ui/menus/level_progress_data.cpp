/*
 * Maps the reward type of an Experience row to a PrizeType.
 */
#include "ui/menus/level_progress_data.h"


namespace ui::menus {

PrizeType LevelProgressItem::GetPrizeTypeByString(const std::string& rewardType) {
  if (rewardType == "avatar") return PrizeType::AVATAR;
  if (rewardType == "car") return PrizeType::CAR;
  if (rewardType == "carColor") return PrizeType::CAR_COLOR;
  if (rewardType == "chest") return PrizeType::CHEST;
  // Every other string lands here, so "none" rows must be filtered out beforehand.
  return PrizeType::TOWN;
}

}  // namespace ui::menus
