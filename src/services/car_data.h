#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace server_api {
struct TrelkTableCarsItem;
struct TrelkTableCarsGradesItem;
struct TrelkTablePartsItem;
class CarItem;
class BlueprintItem;
class MaterialItem;
}  // namespace server_api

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

// A car can be taken into a race in these states.
bool IsDrivable(CarState state);
// Some car in these states lights the garage badge.
bool ShowsGarageBadge(CarState state);

// What an update reads besides the car's row and record: the design tables'
// grade and part rows and the player's blueprints and materials.
struct CarDataSources {
  const std::map<std::int32_t, std::shared_ptr<const server_api::TrelkTableCarsGradesItem>>* grades = nullptr;
  const std::map<std::int32_t, std::shared_ptr<const server_api::TrelkTablePartsItem>>* parts = nullptr;
  std::vector<std::shared_ptr<server_api::BlueprintItem>> blueprints;
  std::vector<std::shared_ptr<server_api::MaterialItem>> materials;

  // The API's tables and the character service's holdings (through the facade).
  static CarDataSources Current();
};

// One car of the garage as the screens and popups read it. The garage
// service owns the list and refreshes the fields; readers keep references,
// so a popup's change (blueprints won) shows in the garage at once.
class CarData {
 public:
  static constexpr int kSlots = 3;
  static constexpr int kMaxGrade = 5;

  int id = 0;
  int trelkId = 0;
  int sortId = 0;
  std::string stringId;
  int defaultColorId = 0;
  int currentColorId = 0;
  int groupId = 0;
  std::string name;
  int currentGrade = 0;
  int visualSpeed = 0;
  int visualAccel = 0;
  int visualHandling = 0;
  std::array<int, kSlots> partVisualBonus{};
  std::array<int, kSlots> partCurrentCount{};
  std::array<int, kSlots> partMaxCount{};
  std::array<int, kSlots> partInstallPrice{};
  std::array<int, kSlots> partMaterialId{};
  std::array<std::string, kSlots> partStringId{};
  std::array<int, kSlots> partInstallTimeLeft{};
  std::array<int, kSlots> partStates{};
  float physicsSpeed = 0.0f;
  float physicsAccel = 0.0f;
  float physicsHandling = 0.0f;
  int blueprintsCount = 0;
  int blueprintsForNextGrade = 0;
  int upgradeTime = 0;
  int materialTime = 0;
  int upgradePrice = 0;
  int rp = 0;
  CarState state = CarState::NotAvailable;

  CarData() = default;
  // userCar null: a car the player does not own. Starts with the row's paint.
  CarData(const server_api::TrelkTableCarsItem& tableCar, const server_api::CarItem* userCar);
  CarData(const server_api::TrelkTableCarsItem& tableCar, const server_api::CarItem* userCar,
          const CarDataSources& sources);

  // Recomputes the fields; colorId -1 is the row's default paint.
  void Update(const server_api::TrelkTableCarsItem& tableCar, const server_api::CarItem* userCar, int colorId);
  void Update(const server_api::TrelkTableCarsItem& tableCar, const server_api::CarItem* userCar, int colorId,
              const CarDataSources& sources);

  // The numbers in a part's or material's string id, in order:
  // "mat_7_3" gives {7, 3}; no digits give an empty list.
  static std::vector<int> GetMaterialInfo(const std::string& stringId);
};

}  // namespace ui::menus
