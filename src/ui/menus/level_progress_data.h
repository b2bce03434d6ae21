#pragma once

#include <string>
#include <vector>

namespace ui::menus {

enum class PrizeType { TOWN = 0, AVATAR = 1, CAR = 2, CAR_COLOR = 3, CHEST = 4 };

// One prize of the track: the level that grants it and the experience total
// at which it is reached.
struct LevelProgressItem {
  int level = 0;
  int exp = 0;
  PrizeType prizeType = PrizeType::TOWN;
  int prizeInd1 = 0;
  int prizeInd2 = 0;

  static PrizeType GetPrizeTypeByString(const std::string& rewardType);
};

struct LevelProgressData {
  std::vector<LevelProgressItem> LevelProgress;
  void Add(LevelProgressItem item) { LevelProgress.push_back(item); }
};

}  // namespace ui::menus
