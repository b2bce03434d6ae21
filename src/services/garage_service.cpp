/*
 * Keeps the list of cars, built from the Cars table and the player's own records, along with the
 * selected car and the running install and upgrade times. UpdateCarData merges fresh data into the
 * list, hands it to the garage menu and moves the selection if that car cannot drive. Tick counts
 * the times down in between. The purchase and boost methods send a request and, once it is
 * answered with "ok", ask the character service for fresh data instead of changing the car
 * themselves. Their callbacks go through Guarded, because the service may be gone when the reply
 * comes.
 */
#include "services/garage_service.h"

#include <algorithm>
#include <stdexcept>

#include "core/common_controller.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/engine/quality_settings.h"
#include "platform/engine/random.h"
#include "platform/engine/settings_store.h"
#include "server_api/car_item.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_action.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_api/trelk_table_cars_item.h"
#include "server_api/trelk_tables.h"
#include "services/analytic_core.h"
#include "services/main_scene_menu.h"

namespace services {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;
using ui::menus::CarState;
using ui::menus::IsDrivable;

namespace {

constexpr const char* kTag = "<color=cyan>[GarageService]: </color>";
constexpr float kGarageClosedShadowDistance = 100.0f;

IGarageMenu* GarageMenu() {
  IMainSceneMenu* menu = IMainSceneMenu::Current();
  return menu ? menu->GarageMenu() : nullptr;
}

void NotEnough(bool isHard) { EventController::Invoke(isHard ? EventMessage::NotEnoughHard : EventMessage::NotEnoughSoft); }

// The id the server knows a car by: its own record's, else the table's.
int ServerCarId(const ui::menus::CarData& car) { return car.trelkId != 0 ? car.trelkId : car.id; }

// Slot ids count from 1, so id 1 reads entry 0. Ids outside the range are clamped to the first or
// last entry; the server still gets the id unclamped.
int SlotIndex(int slotId) { return std::clamp(slotId - 1, 0, ui::menus::CarData::kSlots - 1); }

}  // namespace

// Wraps f so that it runs only while the service lives. The wrapper holds a weak pointer to the
// cell self_, which contains the service's address and is set to null by the destructor; a late
// call finds no cell or a null one and does nothing. It has to stand above its callers, since its
// auto return type is known only after the body.
template <class F>
auto GarageService::Guarded(F f) {
  std::weak_ptr<GarageService*> weak = self_;
  return [weak, f](auto&&... args) {
    if (auto self = weak.lock(); self && *self) f(**self, args...);
  };
}

GarageService::GarageService(std::shared_ptr<ICarPaintService> carPaintService,
                             std::shared_ptr<ICharacterService> characterService)
    : _carPaintService(std::move(carPaintService)),
      _characterService(std::move(characterService)),
      self_(std::make_shared<GarageService*>(this)) {
  // This is a car id and not a position in the list. Stored values below 1 are raised to 1, so 0
  // becomes 1; a missing key gives kDefaultSelectedCar.
  _selectedCarInd =
      std::max(1, engine::SettingsStore::Current().GetInt(kSelectedCarKey, kDefaultSelectedCar));
  subscriptions_ += EventController::Listen<&GarageService::OnUpdateCarInfo>(EventMessage::OnUpdateCarInfo, this);
  subscriptions_ += EventController::Listen<&GarageService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
  subscriptions_ += EventController::Listen<&GarageService::OnGarageOpened>(EventMessage::OnGarageOpened, this);
  subscriptions_ += EventController::Listen<&GarageService::OnGarageClosed>(EventMessage::OnGarageClosed, this);
  subscriptions_ += EventController::Listen<&GarageService::OnCarSelected>(EventMessage::OnCarSelected, this);
  subscriptions_ += EventController::Listen<&GarageService::OnCarColorChanged>(EventMessage::OnCarColorChanged, this);
  subscriptions_ +=
      EventController::Listen<&GarageService::InsertMaterials>(EventMessage::OnInsertMaterialsClick, this);
  subscriptions_ += EventController::Listen<&GarageService::BoostMaterials>(EventMessage::OnBoostMaterialsClick, this);
  subscriptions_ += EventController::Listen<&GarageService::CarUpgrade>(EventMessage::OnCarUpgrade, this);
  subscriptions_ += EventController::Listen<&GarageService::CarUpgradeBoost>(EventMessage::OnCarUpgradeBoost, this);
  subscriptions_ += EventController::Listen<&GarageService::CarBuy>(EventMessage::OnCarBuy, this);
}

// Clearing the cell turns callbacks still under way into no-ops, and the tick is stopped because
// it works on this object's list.
GarageService::~GarageService() {
  *self_ = nullptr;
  if (_tick) _tick->Stop();
}

GarageService::CarDataPtr GarageService::GetSelectedCarData() { return GetCarDataById(_selectedCarInd); }

// Null for an unknown id and also before the first successful UpdateCarData, when there is no list
// yet. Entries are read without a null check, because UpdateCarData adds only objects it has just
// made.
GarageService::CarDataPtr GarageService::GetCarDataById(int id) {
  if (!_carData) return nullptr;
  for (const auto& car : *_carData)
    if (car->id == id) return car;
  return nullptr;
}

std::string GarageService::GetRandomCarName() {
  if (!_carData || _carData->empty()) return "";
  const int count = static_cast<int>(_carData->size());
  // The clamp keeps the index inside the list should the upper bound itself be drawn: with 3 cars,
  // 3 becomes 2.
  const int index = std::clamp(engine::Random::Range(0, count), 0, count - 1);
  return (*_carData)[static_cast<std::size_t>(index)]->stringId;
}

void GarageService::OnSceneLoaded(int index) {
  if (index == 1 || index == 5) UpdateCarData();
}

void GarageService::UpdateCarData() {
  // Declared outside the try so that the handler can report how far the refresh got. Each number
  // is set once the step before it is done, so a failure while starting the tick reports 7.
  int stage = 1;
  try {
    // Only one tick may run, as a second would take another second off the same cars.
    if (_tick) {
      _tick->Stop();
      _tick.reset();
    }
    const auto& tables = server_api::TrelkApi::Tables();
    const auto userCars = _characterService ? _characterService->UserCars() : decltype(_characterService->UserCars()){};
    // The character service has no cars until "car.get" has been answered.
    const bool haveCars = _characterService && (!userCars.empty() || _characterService->AllAttrs());
    // A missing "tutor" setting reads 1 and so stops the refresh as well.
    if (!haveCars || !tables || !tables->Loaded() || core::PlayerPrefsHelper::GetInt("tutor", 1) == 1) return;
    stage = 2;
    const auto& rows = tables->Cars.Items();
    if (!_carData) {
      _carData.emplace();
      _carData->reserve(rows.size());
    }
    stage = 3;
    const auto sources = ui::menus::CarDataSources::Current();
    for (const auto& [id, row] : rows) {
      if (!row) continue;
      std::shared_ptr<server_api::CarItem> userCar;
      // The first record with the row's id wins. A car the player has no record of goes on with a
      // null userCar.
      for (const auto& car : userCars)
        if (car && car->itemID == row->id) {
          userCar = car;
          stage = 4;
          break;
        }
      // A known car is updated in the same object, so menus and pending callbacks that hold its
      // pointer see the new values. Replacing the object would leave them with stale data.
      if (auto entry = GetCarDataById(row->id)) {
        // A car without a stored paint keeps its table colour.
        int colorId = -1;
        if (_carPaintService)
          for (const auto& pair : _carPaintService->CarPaintPairs())
            if (pair.carId == row->id) {
              colorId = pair.colorId;
              break;
            }
        entry->Update(*row, userCar.get(), colorId, sources);
        stage = 5;
      } else {
        _carData->push_back(std::make_shared<ui::menus::CarData>(*row, userCar.get(), sources));
        stage = 6;
      }
    }
    stage = 7;
    // Started before the menu is looked up, so the times also run down while no menu is there.
    _tick = core::CoroutineController::StartCoroutine(Tick(), kTickId);
    stage = 8;
    IMainSceneMenu* menu = IMainSceneMenu::Current();
    if (!menu) return;
    stage = 9;
    // The menu first gets the old selection; if that car cannot drive, the switch further down
    // moves the frame through Select.
    if (IGarageMenu* garage = menu->GarageMenu()) garage->Init(*_carData, _selectedCarInd);
    stage = 10;
    const bool badge = std::any_of(_carData->begin(), _carData->end(),
                                   [](const CarDataPtr& c) { return ui::menus::ShowsGarageBadge(c->state); });
    if (IUiMainBottom* bottom = menu->UiMainBottom()) {
      if (badge)
        bottom->EnableGarageMark();
      else
        bottom->DisableGarageMark();
    }
    stage = 11;
    // A stored selection the list lacks counts as a car that cannot drive.
    const CarDataPtr selected = GetSelectedCarData();
    if (!selected || !IsDrivable(selected->state)) {
      stage = 12;
      TryUseAnotherCar(_selectedCarInd);
      stage = 13;
      ITempSceneCarController* showroom = ITempSceneCarController::Current();
      // Looked up again because TryUseAnotherCar may have changed the selection. It is still null
      // if the stored id is not in the list and no car can drive.
      const CarDataPtr now = GetSelectedCarData();
      if (showroom && now) {
        stage = 14;
        core::CoroutineController::StartCoroutine(showroom->SetCar(now->stringId), "SetTempCar");
      }
    }
  } catch (const std::exception& e) {
    // The exception ends here, so a failed refresh does not reach the sender of the event; what
    // was merged before it stays in the list.
    if (auto* analytics = AnalyticCore::Instance())
      analytics->CastHandledException("GarageService/UpdateCarData", stage, std::string(e.what()) + " ");
    engine::Log::Error(std::string(kTag) + "UpdateCarData failed at stage " + std::to_string(stage) + ": " + e.what());
  }
}

engine::Routine GarageService::Tick() {
  for (;;) {
    // The wait comes first, so a refreshed time is shown for a full second before it drops.
    co_await engine::WaitForSecondsRealtime{1.0f};
    if (!_carData) continue;
    // A refresh can replace the list's contents while we walk it.
    const std::vector<CarDataPtr> cars = *_carData;
    for (const auto& car : cars) {
      for (int& left : car->partInstallTimeLeft) {
        if (left <= 0) continue;
        // Fresh data is asked for on the step from 1 to 0, so a time of 3 leads to one request, on
        // the third pass. Finished entries are skipped above and never go negative. The material
        // and upgrade times below only count down and ask for nothing.
        if (left == 1 && _characterService) _characterService->GetAllUserAttrs(false);
        --left;
      }
      if (car->materialTime > 0) --car->materialTime;
      if (car->upgradeTime > 0) --car->upgradeTime;
    }
  }
}

// Saves at once, so the choice outlasts the run. The id is not checked here; callers pick it. With
// frame false the menu is left alone, which suits OnGarageClosed, where the id comes from the
// menu's own frame.
void GarageService::Select(int id, bool frame) {
  _selectedCarInd = id;
  auto& store = engine::SettingsStore::Current();
  store.SetInt(kSelectedCarKey, id);
  store.Save();
  if (frame)
    if (IGarageMenu* garage = GarageMenu()) garage->SetSelectedFrame(id);
}

void GarageService::OnCarSelected(int id) { Select(id, true); }

// Takes the first drivable car in list order other than the given one. If there is none, the
// selection and its stored value stay as they were.
void GarageService::TryUseAnotherCar(int currentCarId) {
  engine::Log::Error("prev car ind = " + std::to_string(currentCarId));
  if (!_carData) return;
  for (const auto& car : *_carData)
    if (car->id != currentCarId && IsDrivable(car->state)) {
      Select(car->id, true);
      return;
    }
}

void GarageService::OnGarageClosed() {
  // Set before the menu check, so the distance changes even when no garage menu is there.
  engine::QualitySettings::SetShadowDistance(kGarageClosedShadowDistance);
  IGarageMenu* garage = GarageMenu();
  if (!garage) return;
  const CarDataPtr framed = GetCarDataById(garage->SelectedCarId());
  // Browsing to a car that cannot drive does not select it: the earlier selection then stays.
  if (framed && IsDrivable(framed->state)) Select(framed->id, false);
}

// Changes only the entry in the list; nothing is stored or sent from here.
void GarageService::OnCarColorChanged(int carId, int colorId) {
  if (const CarDataPtr car = GetCarDataById(carId)) car->currentColorId = colorId;
}

int GarageService::TimeBoostHard() const {
  const auto vars = _characterService ? _characterService->Vars() : nullptr;
  return vars ? vars->TimeBoostHard() : 0;
}

int GarageService::HardSpend(int secondsLeft) const {
  const int perUnit = TimeBoostHard();
  // The variable is 0 before the server's variables arrive.
  if (perUnit <= 0) return 1;
  // Whole units, rounded down, but at least 1: with 60 seconds per unit, 150 seconds cost 2 and 45
  // seconds cost 1.
  return std::max(1, secondsLeft / perUnit);
}

namespace {

// Passes the framed car as the one to leave; its own state is not tested, so any other drivable
// car takes over. Without a garage menu nothing happens.
void SwitchIfNeeded(GarageService& s) {
  if (IGarageMenu* garage = GarageMenu()) s.TryUseAnotherCar(garage->SelectedCarId());
}

}  // namespace

void GarageService::InsertMaterials(CarDataPtr car, int slotId, bool isHard) {
  const auto& action = server_api::TrelkApi::Action();
  if (!car || !action) return;
  // The callback holds the car by shared pointer, so the entry lives until the reply even if the
  // list lets go of it.
  action->CarInsertMaterial(car->trelkId, slotId, isHard,
                            Guarded([car, slotId, isHard](GarageService& s, const std::string& code) {
                              // Tested before the general failure, so that a lack of money raises
                              // its event instead of an error line.
                              if (code == "notEnoughMoney") return NotEnough(isHard);
                              if (code != "ok") return engine::Log::Error("InsertMaterials code = " + code);
                              if (s._characterService) s._characterService->GetAllUserAttrs(false);
                              SwitchIfNeeded(s);
                              const int slot = SlotIndex(slotId);
                              if (auto* analytics = AnalyticCore::Instance())
                                analytics->CastInsertMaterial("begin", car->id, car->stringId, slotId,
                                                              isHard ? s.HardSpend(car->partInstallTimeLeft[slot]) : 0,
                                                              car->partInstallPrice[slot]);
                            }));
}

void GarageService::BoostMaterials(CarDataPtr car, int slotId, bool isHard) {
  const auto& action = server_api::TrelkApi::Action();
  if (!car || !action) return;
  // Hard money goes straight to the server, while the other way shows a rewarded ad first and
  // sends its request from the ad's callback.
  if (isHard) {
    action->CarBoostMaterialHard(car->trelkId, slotId, Guarded([car, slotId](GarageService& s, const std::string& code) {
                                   if (code == "notEnoughMoney") return NotEnough(true);
                                   if (code != "ok") return engine::Log::Error("InsertMaterials code = " + code);
                                   // Reported before fresh data is asked for, because HardSpend
                                   // needs the time that was left and a refresh may overwrite it.
                                   if (auto* analytics = AnalyticCore::Instance())
                                     analytics->CastInsertMaterial(
                                         "boostHard", car->id, car->stringId, slotId,
                                         s.HardSpend(car->partInstallTimeLeft[SlotIndex(slotId)]), 0);
                                   if (s._characterService) s._characterService->GetAllUserAttrs(false);
                                 }));
    return;
  }
  auto* common = core::CommonController::Instance();
  if (!common) return;
  common->ShowRewardedAd(Guarded([car, slotId](GarageService& owner) {
    if (auto* analytics = AnalyticCore::Instance()) analytics->CastAdShown("rewarded", "");
    // Fetched anew, since the ad takes time and the API checked at the start may be gone.
    const auto& action = server_api::TrelkApi::Action();
    if (!action) return;
    // Wrapped a second time: the outer guard covers only the wait for the ad, this one the wait
    // for the server's reply.
    action->CarBoostMaterialAds(car->trelkId, slotId, owner.Guarded([car, slotId](GarageService& s, const std::string& code) {
      if (code != "ok") return engine::Log::Error("InsertMaterials code = " + code);
      if (auto* analytics = AnalyticCore::Instance())
        analytics->CastInsertMaterial("boostAd", car->id, car->stringId, slotId, 0, 0);
      if (s._characterService) s._characterService->GetAllUserAttrs(false);
    }));
  }));
}

void GarageService::CarUpgrade(CarDataPtr car, bool isHard) {
  const auto& action = server_api::TrelkApi::Action();
  if (!car || !action) return;
  // A car whose trelkId is 0 is sent under its table id, so trelkId 0 with id 7 sends 7.
  action->CarUpgrade(ServerCarId(*car), isHard, Guarded([car, isHard](GarageService& s, const std::string& code) {
                       if (code == "notEnoughMoney") return NotEnough(isHard);
                       if (code != "ok") return engine::Log::Error("CarUpgrade code = " + code);
                       // Sent ahead of the refresh, so grade and price are those from before the
                       // new data.
                       if (auto* analytics = AnalyticCore::Instance())
                         analytics->CastUpgradeCar("begin", car->id, car->stringId, car->currentGrade, 0,
                                                   car->upgradePrice);
                       if (s._characterService) s._characterService->GetAllUserAttrs(false);
                       // Runs after the reply without waiting for the fresh data, so the choice of
                       // another car rests on the states now in the list.
                       SwitchIfNeeded(s);
                     }));
}

void GarageService::CarUpgradeBoost(CarDataPtr car, bool isHard) {
  const auto& action = server_api::TrelkApi::Action();
  if (!car || !action) return;
  // Same two ways as BoostMaterials, but for the whole car's upgradeTime instead of one slot's
  // time.
  if (isHard) {
    action->CarBoostUpgradeHard(ServerCarId(*car), Guarded([car](GarageService& s, const std::string& code) {
                                  if (code == "notEnoughMoney") return NotEnough(true);
                                  if (code != "ok") return engine::Log::Error("CarUpgradeBoost code = " + code);
                                  if (auto* analytics = AnalyticCore::Instance())
                                    analytics->CastUpgradeCar("boostHard", car->id, car->stringId, car->currentGrade,
                                                              s.HardSpend(car->upgradeTime), 0);
                                  if (s._characterService) s._characterService->GetAllUserAttrs(false);
                                }));
    return;
  }
  auto* common = core::CommonController::Instance();
  if (!common) return;
  common->ShowRewardedAd(Guarded([car](GarageService& owner) {
    if (auto* analytics = AnalyticCore::Instance()) analytics->CastAdShown("rewarded", "");
    const auto& action = server_api::TrelkApi::Action();
    if (!action) return;
    // An ad costs no money, so there is no separate case for a lack of it: every code but "ok" is
    // logged.
    action->CarBoostUpgradeAds(ServerCarId(*car), owner.Guarded([car](GarageService& s, const std::string& code) {
      if (code != "ok") return engine::Log::Error("CarUpgradeBoost code = " + code);
      if (auto* analytics = AnalyticCore::Instance())
        analytics->CastUpgradeCar("boostAd", car->id, car->stringId, car->currentGrade, 0, 0);
      if (s._characterService) s._characterService->GetAllUserAttrs(false);
    }));
  }));
}

void GarageService::CarBuy(CarDataPtr car, bool isHard) {
  const auto& action = server_api::TrelkApi::Action();
  if (!car || !action) return;
  // Unlike CarUpgrade, a purchase leaves the selection as it is; the new car's state arrives with
  // the refresh asked for below.
  action->CarBuy(ServerCarId(*car), isHard, Guarded([car, isHard](GarageService& s, const std::string& code) {
                   if (code == "notEnoughMoney") return NotEnough(isHard);
                   if (code != "ok") return engine::Log::Error("CarBuy code = " + code);
                   if (auto* analytics = AnalyticCore::Instance())
                     analytics->CastUpgradeCar("begin", car->id, car->stringId, car->currentGrade, 0,
                                               car->upgradePrice);
                   if (s._characterService) s._characterService->GetAllUserAttrs(false);
                 }));
}

}  // namespace services
