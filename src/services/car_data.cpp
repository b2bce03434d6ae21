/*
 * Turns a car's table row, the player's record of it and the player's blueprints and materials
 * into the flat fields and the single state that the garage shows. Update copies the identity
 * fields, finds the grade rows and then splits: a car without a record gets its state from the
 * blueprint count alone, while an owned one also gets stats and part slots. The owned state is
 * settled by successive overwrites, so the order of those checks is their priority.
 */
#include "services/car_data.h"

#include <algorithm>
#include <charconv>

#include "core/main_controller.h"
#include "server_api/blueprint_item.h"
#include "server_api/car_item.h"
#include "server_api/material_item.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_table_cars_grades_item.h"
#include "server_api/trelk_table_cars_item.h"
#include "server_api/trelk_table_parts_item.h"
#include "server_api/trelk_tables.h"

namespace ui::menus {

using server_api::CarItem;
using server_api::CarPart;
using server_api::TrelkTableCarsGradesItem;
using server_api::TrelkTablePartsItem;

// A car with an upgrade or a part installation running is left out, as is one not yet assembled.
bool IsDrivable(CarState state) {
  return state == CarState::Default || state == CarState::PartsUpgradable || state == CarState::Upgradable ||
         state == CarState::MaxLevel;
}

bool ShowsGarageBadge(CarState state) {
  return state == CarState::CanAssemble || state == CarState::PartsUpgradable || state == CarState::Upgradable;
}

// The grade and part maps are borrowed from the loaded tables, so the result must not outlive
// them. Without tables the pointers stay null, which the lookups below accept.
CarDataSources CarDataSources::Current() {
  CarDataSources sources;
  if (const auto& tables = server_api::TrelkApi::Tables()) {
    sources.grades = &tables->CarsGrades.Items();
    sources.parts = &tables->Parts.Items();
  }
  if (auto* main = core::MainController::Instance()) {
    sources.blueprints = main->UserBlueprints();
    sources.materials = main->UserMaterials();
  }
  return sources;
}

namespace {

// Scales a table stat for display: 60 becomes 40, 47 becomes 1, and anything lower goes negative
// because nothing clamps it.
int Shown(int tableStat) { return tableStat * 3 - 140; }

// The map is keyed by row id, not by car and grade, hence the scan. Null means no tables or no
// such grade.
std::shared_ptr<const TrelkTableCarsGradesItem> GradeRow(const CarDataSources& s, int carId, int grade) {
  if (!s.grades) return nullptr;
  for (const auto& [id, row] : *s.grades)
    if (row && row->carID == carId && row->grade == grade) return row;
  return nullptr;
}

const CarPart* PartInSlot(const CarItem& car, int slotId) {
  if (!car.parts) return nullptr;
  for (const auto& part : *car.parts)
    if (part.slotID == slotId) return &part;
  return nullptr;
}

// Takes the first matching entry rather than a sum. The found flag tells a material held with
// amount 0 from one not held.
int MaterialAmount(const CarDataSources& s, int materialId, bool* found = nullptr) {
  for (const auto& m : s.materials)
    if (m && m->itemID == materialId) {
      if (found) *found = true;
      return m->amount;
    }
  if (found) *found = false;
  return 0;
}

}  // namespace

CarData::CarData(const server_api::TrelkTableCarsItem& tableCar, const CarItem* userCar)
    : CarData(tableCar, userCar, CarDataSources::Current()) {}

CarData::CarData(const server_api::TrelkTableCarsItem& tableCar, const CarItem* userCar,
                 const CarDataSources& sources) {
  Update(tableCar, userCar, -1, sources);
}

void CarData::Update(const server_api::TrelkTableCarsItem& tableCar, const CarItem* userCar, int colorId) {
  Update(tableCar, userCar, colorId, CarDataSources::Current());
}

void CarData::Update(const server_api::TrelkTableCarsItem& tableCar, const CarItem* userCar, int colorId,
                     const CarDataSources& sources) {
  id = tableCar.id;
  sortId = tableCar.sortID;
  stringId = tableCar.stringID;
  defaultColorId = tableCar.color;
  groupId = tableCar.groupID;
  name = tableCar.name;
  // -1 is replaced here, so currentColorId holds the table's paint rather than the marker.
  currentColorId = colorId == -1 ? defaultColorId : colorId;

  const auto gradeRow = GradeRow(sources, id, userCar ? userCar->grade : 1);
  std::shared_ptr<server_api::BlueprintItem> blueprint;
  for (const auto& b : sources.blueprints)
    if (b && b->itemID == id) {
      blueprint = b;
      break;
    }
  // Without a grade row only the identity and paint fields above are refreshed; the stats and the
  // state keep their earlier values.
  if (!gradeRow) return;

  visualSpeed = Shown(gradeRow->visualSpeed);
  visualAccel = Shown(gradeRow->visualAccel);
  visualHandling = Shown(gradeRow->visualHandling);
  upgradePrice = gradeRow->price;

  // An unowned car looks at grade 1, the one it would be assembled at. At grade 5 the cap makes
  // this the car's own row.
  const auto nextRow = GradeRow(sources, id, userCar ? std::min(userCar->grade + 1, kMaxGrade) : 1);
  // A table without the next grade leaves nothing to collect for.
  blueprintsForNextGrade = nextRow ? nextRow->count : 0;

  state = CarState::Default;
  blueprintsCount = blueprint ? blueprint->amount : 0;

  if (!userCar) {
    // With a grade 1 count of 10, holding 0 gives NotAvailable, 4 gives NotAssembled and 10 gives
    // CanAssemble.
    if (blueprintsCount == 0)
      state = CarState::NotAvailable;
    else if (blueprintsCount < gradeRow->count)
      state = CarState::NotAssembled;
    else
      state = CarState::CanAssemble;
    return;
  }

  currentGrade = userCar->grade;
  if (currentGrade != kMaxGrade) {
    // The price shown is that of the grade being bought. At the top grade, or with no next row,
    // the current row's price set above stays.
    if (auto up = GradeRow(sources, id, currentGrade + 1)) upgradePrice = up->price;
  }

  // At most one row per slot, in table order; a fourth row has no slot.
  std::vector<std::shared_ptr<const TrelkTablePartsItem>> partRows;
  if (sources.parts)
    for (const auto& [pid, row] : *sources.parts)
      if (row && row->grade == currentGrade && row->carID == id && partRows.size() < kSlots) partRows.push_back(row);

  trelkId = userCar->id;
  rp = userCar->rating;
  // The player's record replaces the table stats set earlier, through the same display scaling.
  visualSpeed = Shown(userCar->visualSpeed);
  visualAccel = Shown(userCar->visualAccel);
  visualHandling = Shown(userCar->visualHandling);
  physicsSpeed = userCar->physicsSpeed;
  physicsAccel = userCar->physicsAccel;
  physicsHandling = userCar->physicsHandling;

  for (std::size_t i = 0; i < partRows.size(); ++i) {
    const auto& row = *partRows[i];
    partMaterialId[i] = row.materialID;
    partMaxCount[i] = row.materialCount;
    partStringId[i] = row.stringID;
    partInstallPrice[i] = row.materialPrice;
    partVisualBonus[i] = static_cast<int>(row.materialBonus);
    // Index i pairs the i-th row kept with the player's part in slot i + 1, so the table must list
    // a car's parts in slot order for both to describe the same slot.
    const CarPart* part = PartInSlot(*userCar, static_cast<int>(i) + 1);
    partInstallTimeLeft[i] = part ? part->materialTimeLeft : 0;
    partCurrentCount[i] = MaterialAmount(sources, row.materialID);
    partStates[i] = part ? part->materialState : 0;
  }

  const auto& parts = userCar->parts ? *userCar->parts : std::vector<CarPart>{};
  const auto installed = std::count_if(parts.begin(), parts.end(), [](const CarPart& p) { return p.materialState == 2; });
  // Each of these three lines may override the one before: a running upgrade beats Upgradable, and
  // the top grade beats both.
  if (installed == 3 && blueprintsCount >= blueprintsForNextGrade) state = CarState::Upgradable;
  if (userCar->upgradeTimeLeft > 0) state = CarState::InUpgrade;
  if (currentGrade == kMaxGrade) state = CarState::MaxLevel;
  upgradeTime = userCar->upgradeTimeLeft;
  // Stops here because the part checks below would overwrite InUpgrade.
  if (state == CarState::InUpgrade) return;

  for (const auto& part : parts) {
    const TrelkTablePartsItem* row = nullptr;
    for (const auto& r : partRows)
      if (r->slotID == part.slotID) {
        row = r.get();
        break;
      }
    if (!row || part.materialState != 0) continue;
    // The flag matters when a row asks for 0 units: a material the player doesn't hold would
    // otherwise pass as 0 >= 0.
    bool held = false;
    const int amount = MaterialAmount(sources, row->materialID, &held);
    if (held && amount >= row->materialCount) state = CarState::PartsUpgradable;
  }
  int longest = 0;
  for (const auto& part : parts) longest = std::max(longest, part.materialTimeLeft);
  // A running installation overrides every state set above. The longest wait counts: 30, 0 and 120
  // left give 120.
  if (longest > 0) {
    materialTime = longest;
    state = CarState::InPartsUpgrade;
  }
}

std::vector<int> CarData::GetMaterialInfo(const std::string& stringId) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i < stringId.size()) {
    // Everything but a digit separates, a minus sign included, so "a-5" gives 5.
    if (stringId[i] < '0' || stringId[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < stringId.size() && stringId[j] >= '0' && stringId[j] <= '9') ++j;
    int value = 0;
    auto [ptr, ec] = std::from_chars(stringId.data() + i, stringId.data() + j, value);
    (void)ptr;
    // A run too long for an int is left out rather than misread.
    if (ec == std::errc()) out.push_back(value);
    i = j;
  }
  return out;
}

}  // namespace ui::menus
