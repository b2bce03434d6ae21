#pragma once

#include <string>
#include <vector>

namespace ui::menus {

enum class CarState {
  NotAvailable = 0,
  NotAssembled = 1,
  CanAssemble = 2,
  Default = 3,
  PartsUpgradable = 4,
  InPartsUpgrade = 5,
  Upgradable = 6,
  InUpgrade = 7,
  MaxLevel = 8,
};

// One car of the garage as the screens and popups read it. The garage
// service owns the list and refreshes the fields; readers keep references,
// so a popup's change (blueprints won) shows in the garage at once.
class CarData {
 public:
  int id = 0;
  int trelkId = 0;
  int sortId = 0;
  std::string stringId;
  int defaultColorId = 0;
  int currentColorId = 0;
  std::string name;
  int currentGrade = 0;
  int blueprintsCount = 0;
  int blueprintsForNextGrade = 0;
  CarState state = CarState::NotAvailable;

  // The numbers in a part's or material's string id, in order:
  // "mat_7_3" gives {7, 3}; no digits give an empty list.
  static std::vector<int> GetMaterialInfo(const std::string& stringId);
};

}  // namespace ui::menus
