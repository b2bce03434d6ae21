#pragma once

#include <string>

namespace ui::menus {

// An Experience row as the track reads it.
struct ExperienceRow {
  int id = 0;
  std::string rewardType;
  int reward1ID = 0;
  int reward2ID = 0;
};

}  // namespace ui::menus
