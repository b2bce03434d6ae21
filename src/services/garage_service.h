#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/coroutine_task.h"
#include "interfaces/core/inject.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "services/car_data.h"
#include "services/i_car_paint_service.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_garage_service.h"

namespace services {

// The garage's car list: one view model per "Cars" row, built from the table,
// the player's cars and the stored paints; counts the cars' timers down once
// a second, keeps the selected car and carries out the car actions that the
// garage screen asks for on the bus. Main thread only.
class GarageService : public IGarageService {
 public:
  using Dependencies = core::Inject<ICarPaintService, ICharacterService>;
  using CarDataPtr = std::shared_ptr<ui::menus::CarData>;

  static constexpr const char* kSelectedCarKey = "com.velkor.app.SelectedCarInd";
  static constexpr int kDefaultSelectedCar = 11;
  static constexpr const char* kTickId = "CarsTick";

  GarageService(std::shared_ptr<ICarPaintService> carPaintService, std::shared_ptr<ICharacterService> characterService);
  ~GarageService() override;

  CarDataPtr GetSelectedCarData() override;
  // "" while the list is empty.
  std::string GetRandomCarName() override;
  CarDataPtr GetCarDataById(int id) override;
  std::vector<CarDataPtr> CarData() const override { return _carData ? *_carData : std::vector<CarDataPtr>{}; }
  // False until the first refresh that passed its preconditions.
  bool HasList() const { return _carData.has_value(); }
  int SelectedCarInd() const { return _selectedCarInd; }
  void Dispose() override {}

  void UpdateCarData();
  void TryUseAnotherCar(int currentCarId);

 private:
  void OnUpdateCarInfo() { UpdateCarData(); }
  void OnSceneLoaded(int index);
  void OnGarageOpened() {}
  void OnGarageClosed();
  void OnCarSelected(int id);
  void OnCarColorChanged(int carId, int colorId);
  void InsertMaterials(CarDataPtr car, int slotId, bool isHard);
  void BoostMaterials(CarDataPtr car, int slotId, bool isHard);
  void CarUpgrade(CarDataPtr car, bool isHard);
  void CarUpgradeBoost(CarDataPtr car, bool isHard);
  void CarBuy(CarDataPtr car, bool isHard);
  platform::engine::Routine Tick();
  void Select(int id, bool frame);
  int TimeBoostHard() const;
  // A hard speed-up's price for the seconds left, as the server takes it.
  int HardSpend(int secondsLeft) const;
  template <class F>
  auto Guarded(F f);

  std::shared_ptr<ICarPaintService> _carPaintService;
  std::shared_ptr<ICharacterService> _characterService;
  std::optional<std::vector<CarDataPtr>> _carData;
  int _selectedCarInd = kDefaultSelectedCar;
  std::shared_ptr<core::CoroutineTask> _tick;
  std::shared_ptr<GarageService*> self_;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace services
