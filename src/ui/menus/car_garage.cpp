/*
 * Runs the garage whose cars open by player level. The car list is built from the table rows on
 * first use, and a separate list pairs cars with opening levels; both feed the availability flags
 * that decide whether a car can be selected and how it is painted. Opening the garage restores the
 * stored selection, shows its model and, if a car has just been opened, locks the input and leads
 * into the roulette; closing it stores the selection. CreateCarAvailabilityArray has to run before
 * SetCarAvailability or GetNextCarOpeningLevel can find anything.
 */
#include "ui/menus/car_garage.h"

#include <algorithm>

#include "core/coroutine_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/engine/quality_settings.h"
#include "platform/engine/resources.h"
#include "platform/engine/settings_store.h"
#include "services/car_paint_storage_so.h"
#include "ui/menus/car_paint_controller.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/temp_scene.h"
#include "ui/menus/ui_car_garage.h"

namespace ui::menus {

namespace pe = platform::engine;

namespace {
constexpr const char* kTag = "<color=cyan>[CarGarage]: </color>";
}

void CarGarage::CreateCarList() {
  cars.clear();
  std::vector<CarRow> rows = Context().CarRows();
  // Fixes the order among equal sort ids whatever order the rows arrive in. Ids 1, 2, 3 with sort
  // ids 0, 5, 5 become 2, 3, 1 after the stable sort below and 1, 3, 2 once reversed.
  std::sort(rows.begin(), rows.end(), [](const CarRow& a, const CarRow& b) { return a.id < b.id; });
  for (const CarRow& r : rows) {
    Car c;
    c.color = r.color;
    c.sortId = r.sortID;
    c.groupId = r.groupID;
    c.name = r.name;
    c.stringId = r.stringID;
    // Cars with sort id 0 are open from the start; the others wait for SetCarAvailability.
    c.avaliable = r.sortID == 0;
    c.ind = r.id;
    cars.push_back(c);
  }
  // Descending, then reversed: equal sort ids list the later key first.
  std::stable_sort(cars.begin(), cars.end(), [](const Car& a, const Car& b) { return a.sortId > b.sortId; });
  std::reverse(cars.begin(), cars.end());
}

std::vector<Car>& CarGarage::GetCars() {
  if (cars.empty()) CreateCarList();
  return cars;
}

void CarGarage::CreateCarAvailabilityArray() {
  carAvailabilityList.clear();
  std::vector<ExperienceRow> rows = Context().ExperienceRows();
  // Kept as a signed int so that an empty table gives a bound of -1 and no pass, where an unsigned
  // size would wrap round.
  const int count = static_cast<int>(rows.size());
  for (int k = 0; k < count - 1; ++k)  // the last row yields no entry
    if (rows[k].rewardType == "car") carAvailabilityList.push_back({rows[k].reward1ID, rows[k].id});
  std::stable_sort(carAvailabilityList.begin(), carAvailabilityList.end(),
                   [](const CarAvailability& a, const CarAvailability& b) { return a.openingLevel > b.openingLevel; });
  // Leaves the levels ascending, which GetNextCarOpeningLevel relies on.
  std::reverse(carAvailabilityList.begin(), carAvailabilityList.end());
}

// Only ever turns flags on. Locking a car again is left to LockOpenedCar.
void CarGarage::SetCarAvailability() {
  const int level = Context().PlayerLevel();
  GetCars();
  const int entries = static_cast<int>(carAvailabilityList.size());
  for (int i = 0; i < entries - 1; ++i)  // the last entry stays locked
    if (carAvailabilityList[i].openingLevel <= level)
      if (Car* car = GetCarById(carAvailabilityList[i].carInd)) car->avaliable = true;
}

void CarGarage::RecalculateAvailability() {
  SetCarAvailability();
  if (uiCarGarage) uiCarGarage->ResetAvailability();
}

int CarGarage::GetNextCarOpeningLevel() {
  const int level = Context().PlayerLevel();
  // With levels ascending, the first one above the player's is the nearest: levels 3, 5, 9 at
  // player level 5 give 9. Zero means no listed car is still ahead.
  for (const auto& a : carAvailabilityList)
    if (a.openingLevel > level) return a.openingLevel;
  return 0;
}

// The pointer leads into the cars vector, so it must not be kept across a rebuild of the list.
Car* CarGarage::GetCarById(int id) {
  for (Car& c : GetCars())
    if (c.ind == id) return &c;
  return nullptr;
}

Car* CarGarage::GetCarByName(const std::string& stringId) {
  for (Car& c : GetCars())
    if (c.stringId == stringId) return &c;
  return nullptr;
}

// An unknown name gives 0, which is also the first car's position, so callers cannot tell the two
// apart.
int CarGarage::GetCarSortIndByName(const std::string& stringId) {
  auto& list = GetCars();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].stringId == stringId) return static_cast<int>(i);
  return 0;
}

int CarGarage::GetCarSortIndByInd(int id) {
  auto& list = GetCars();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].ind == id) return static_cast<int>(i);
  return 0;
}

std::string CarGarage::GetRandomCarName() {
  auto& list = GetCars();
  if (list.empty()) return "";  // no cars: no name
  return list[static_cast<std::size_t>(Context().Random(static_cast<int>(list.size())))].stringId;
}

// A stored name is returned as it is, without touching SelectedCarName; only the fallback to the
// first car also selects it.
std::string CarGarage::GetCurrentCarName() {
  std::string name = pe::SettingsStore::Current().GetString("carName", "");
  if (!name.empty()) return name;
  auto& list = GetCars();
  if (list.empty()) return "";
  SelectedCarName = list.front().stringId;
  return SelectedCarName;
}

void CarGarage::Start() {
  if (!paintController) paintController = GetComponent<CarPaintController>();
}

void CarGarage::OnGarageOpen() {
  SelectedCarName = pe::SettingsStore::Current().GetString("carName", "");
  auto& list = GetCars();
  if (SelectedCarName.empty() && !list.empty()) SelectedCarName = list.front().stringId;
  pe::QualitySettings::SetShadowDistance(10);
  state = true;
  OnCarSelected(SelectedCarName, GetCarByName(SelectedCarName));
  if (uiCarGarage) uiCarGarage->OnGarageOpenSelect(GetCarSortIndByName(SelectedCarName));
  if (hasCarOpened) {
    // Availability by level may already have opened this car. Locking it again lets the roulette
    // show it closed and count it among its candidates, until CarOpenChooseAnim recalculates the
    // flags.
    LockOpenedCar();
    LockInput();
    // The roulette follows the scroll to the opened car.
    if (uiCarGarage)
      uiCarGarage->ScrollToCar(GetCarSortIndByInd(openedCarInd), true);
    else
      StartCoroutine(StartCarOpening());
  } else if (uiCarGarage) {
    uiCarGarage->ScrollToCar(GetCarSortIndByName(SelectedCarName), false);
  }
}

void CarGarage::OnCarSelected(const std::string& carName, Car* car) {
  if (carName.empty() || !car) return;
  pe::Prefab* model = pe::Resources::LoadPrefab(std::string(GarageMenu::kCarFolder) + car->stringId);
  if (model && carContainer) {
    if (shownModel) Destroy(shownModel.Get());
    pe::GameObject* go = pe::Object::Instantiate(model, carContainer.Get());
    go->AddComponent<GarageCarFixer>();
    // Has to be set before SetCarColor, because PaintCarByColorId works on shownModel and not on
    // the object passed in.
    shownModel = go;
    if (go->GetTransform()->ChildCount() > 0) SetCarColor(go->GetTransform()->GetChild(0)->GetGameObject(), *car);
  } else if (!model) {
    pe::Log::Warning(std::string(kTag) + "no model for " + car->stringId);
  }
  // A locked car can be looked at, but the selection stays on the last available one, and that is
  // what OnGarageClose stores.
  if (car->avaliable) {
    SelectedCarName = car->stringId;
    SelectedCarId = car->ind;
  }
}

namespace {
CarBodyPaint* BodyPaintOf(pe::GameObject* go) {
  auto* paint = go->GetComponent<CarBodyPaint>();
  if (!paint) {
    paint = go->AddComponent<CarBodyPaint>();
    paint->texture = CarGarage::kCarMat;
  }
  return paint;
}
}  // namespace

void CarGarage::SetCarColor(pe::GameObject* carObj, const Car& car) {
  if (!carObj) return;
  CarBodyPaint* body = BodyPaintOf(carObj);
  // Remembers the last texture that was not the locked one, so an opened car can get it back. A
  // "pixeled" body of a locked car turns "closed" while tempCarMat keeps "pixeled"; once the car
  // is available, the same body returns to "pixeled".
  if (body->texture != closedCarMat) tempCarMat = body->texture;
  if (!car.avaliable) {
    body->texture = closedCarMat;
    return;
  }
  if (body->texture == closedCarMat) body->texture = tempCarMat;
  PaintCarByColorId(paintController ? paintController->GetColorPairByCarName(car.stringId) : car.color);
}

void CarGarage::PaintCarByColorId(int colorId) {
  if (!shownModel || shownModel->GetTransform()->ChildCount() == 0) return;
  std::optional<services::CarColor> color = services::CarPaintStorageSO::GetColor(colorId);
  if (!color) return;  // logged by the palette
  // Turns the colour's offset along the texture strip into a fraction of the strip's length, so
  // that body and doors read the same part of it.
  const float x = static_cast<float>(color->CarMatOffset) / services::CarColor::kTextureStrip;
  pe::Transform* body = shownModel->GetTransform()->GetChild(0);
  BodyPaintOf(body->GetGameObject())->offsetX = x;
  // Paints children first and first + 1 as a pair, checking the name of the first alone. The calls
  // below cover children 0 and 1, then 2 and 3; a model with fewer than four children skips the
  // second pair.
  auto doors = [&](int first) {
    if (body->ChildCount() > first + 1 &&
        body->GetChild(first)->GetGameObject()->Name().find("door") != std::string::npos) {
      BodyPaintOf(body->GetChild(first)->GetGameObject())->offsetX = x;
      BodyPaintOf(body->GetChild(first + 1)->GetGameObject())->offsetX = x;
    }
  };
  doors(0);
  doors(2);
}

void CarGarage::RecolorIcon() {
  Car* car = GetCarByName(SelectedCarName);
  if (!car || !uiCarGarage) return;
  const int color = paintController ? paintController->GetColorPairByCarName(car->stringId) : car->color;
  uiCarGarage->RecolorIcon(GetCarSortIndByName(SelectedCarName), color);
}

void CarGarage::RecolorOpenedCar() {
  Car* car = GetCarById(openedCarInd);
  if (!car || !shownModel || shownModel->GetTransform()->ChildCount() == 0) return;
  SetCarColor(shownModel->GetTransform()->GetChild(0)->GetGameObject(), *car);
}

void CarGarage::LockInput() { core::MonoSingleton<EasyInputLocker>::Instance()->LockInput(); }

pe::Routine CarGarage::StartCarOpening() {
  co_await pe::WaitForSecondsRealtime{1.0f};
  co_await CarOpenChooseAnim();
}

void CarGarage::ShowRouletteCar(int position) {
  if (!uiCarGarage) return;
  auto& list = GetCars();
  if (position < 0 || position >= static_cast<int>(list.size())) return;
  uiCarGarage->OnItemClicked(position, &list[static_cast<std::size_t>(position)]);
  uiCarGarage->PreCarOpenSelected(position);
}

void CarGarage::LockOpenedCar() {
  if (Car* car = GetCarById(openedCarInd)) car->avaliable = false;
}

void CarGarage::EnableFx() {
  if (FX) FX->Play();
}

void CarGarage::OnGarageClose() {
  pe::QualitySettings::SetShadowDistance(100);
  auto& store = pe::SettingsStore::Current();
  store.SetString("carName", SelectedCarName);
  store.SetInt("carId", SelectedCarId);
  store.Save();
  state = false;
  if (auto display = Context().showroomCar) StartCoroutine(display->SetCar(SelectedCarName));
}

pe::Routine CarGarage::CarOpenChooseAnim() {
  // Cleared before the first wait, so reopening the garage meanwhile does not start the roulette
  // again.
  hasCarOpened = false;
  auto& list = GetCars();
  const int p = GetCarSortIndByInd(openedCarInd);
  // Picks the group of three holding p, with one group on either side: p = 7 gives k = 3 and
  // positions 3 to 11, cut to the list's end. For p = 0, k is 0 and the range is just 0 to 2.
  const int k = p / 3 + (p != 0 ? 1 : 0);
  const int from = std::max(0, 3 * k - 6), to = std::min(static_cast<int>(list.size()) - 1, 3 * k + 2);
  std::vector<int> candidates;
  for (int i = from; i <= to; ++i)
    if (!list[i].avaliable) candidates.push_back(i);
  shownPositions.clear();
  // With a single candidate there is nothing to alternate between, so the opened car is shown at
  // once.
  if (candidates.size() >= 2) {
    int last = -1;
    for (int i = 0; i < 10; ++i) {
      int pick = candidates[static_cast<std::size_t>(Context().Random(static_cast<int>(candidates.size())))];
      // Draws again to avoid showing the same car twice running. The guard ends this after 16
      // tries, accepting a repeat rather than looping on.
      for (int guard = 0; pick == last && guard < 16; ++guard)
        pick = candidates[static_cast<std::size_t>(Context().Random(static_cast<int>(candidates.size())))];
      last = pick;
      shownPositions.push_back(pick);
      ShowRouletteCar(pick);
      // The pauses grow from 0.1 to 0.4 seconds, so the roulette slows down; ten steps take about
      // 2.5 seconds.
      co_await pe::WaitForSecondsRealtime{0.1f + static_cast<float>(i) / 30.0f};
    }
  }
  shownPositions.push_back(p);
  ShowRouletteCar(p);
  // Started and not awaited, so the flags and difficulty below are updated without waiting for the
  // view to finish.
  if (uiCarGarage) StartCoroutine(uiCarGarage->StartOpenCar(p));
  SetCarAvailability();
  const float difficulty = core::PlayerPrefsHelper::GetFloat("difficultyLevel", 1.0f);
  // Halves the difficulty after an opening but keeps it within 1 to 10: 6 becomes 3, while 1.5
  // would be 0.75 and is raised to 1.
  core::PlayerPrefsHelper::SetFloat("difficultyLevel", std::clamp(difficulty / 2.0f, 1.0f, 10.0f));
  if (!uiCarGarage) {
    // No view to play the opening: the effect now, and the input back.
    EnableFx();
    core::MonoSingleton<EasyInputLocker>::Instance()->UnlockInput();
  }
}

}  // namespace ui::menus
