#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/mono_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/ui/animator.h"
#include "ui/menus/menu_context.h"

namespace ui::menus {

// A car of the level-unlock garage.
struct Car {
  int color = 0, sortId = 0, groupId = 0;
  std::string name, stringId;
  float accelK = 0, decelK = 0, speedK = 0, turnAngleK = 0;
  bool avaliable = false;
  int ind = 0;
};

struct CarAvailability {
  int carInd = 0;
  int openingLevel = 0;
};

// The garage that opens cars by player level, with its short roulette over
// the locked cars around a car being opened.
class UiCarGarage;
class CarPaintController;

class CarGarage : public core::MonoSingleton<CarGarage>, public WithMenuContext {
 public:
  // Body textures, headless: the locked look and the model's own.
  static constexpr const char* kClosedCarMat = "closed";
  static constexpr const char* kCarMat = "pixeled";

  platform::engine::WeakRef<UiCarGarage> uiCarGarage;
  platform::engine::WeakRef<CarPaintController> paintController;
  std::string closedCarMat = kClosedCarMat;
  std::string tempCarMat = kCarMat;
  platform::engine::WeakRef<platform::engine::Transform> carContainer;
  std::string SelectedCarName;
  int SelectedCarId = 0;
  std::vector<CarAvailability> carAvailabilityList;
  std::vector<Car> cars;
  platform::engine::WeakRef<platform::engine::GameObject> shownModel;
  platform::engine::WeakRef<platform::ui::ParticleSystem> FX;
  bool state = false;
  bool hasCarOpened = false;
  int openedCarInd = 0;
  // Positions shown by the roulette, in order (the last is the opened car).
  std::vector<int> shownPositions;

  std::vector<Car>& GetCars();
  void CreateCarAvailabilityArray();
  void SetCarAvailability();
  void RecalculateAvailability();
  int GetNextCarOpeningLevel();
  Car* GetCarById(int id);
  Car* GetCarByName(const std::string& stringId);
  int GetCarSortIndByName(const std::string& stringId);
  int GetCarSortIndByInd(int id);
  std::string GetRandomCarName();
  std::string GetCurrentCarName();
  void OnGarageOpen();
  void OnCarSelected(const std::string& carName, Car* car);
  void OnCarOpened(int carInd) {
    hasCarOpened = true;
    openedCarInd = carInd;
  }
  void LockOpenedCar();
  void LockInput();
  void OnGarageClose();
  void EnableFx();
  // Paint of a model's body: closed for a locked car, else the stored colour.
  void SetCarColor(platform::engine::GameObject* carObj, const Car& car);
  void PaintCarByColorId(int colorId);
  // The selected car's tile takes its stored colour.
  void RecolorIcon();
  void RecolorOpenedCar();
  platform::engine::Routine StartCarOpening();
  platform::engine::Routine CarOpenChooseAnim();

 protected:
  void Start() override;

 private:
  void CreateCarList();
  void ShowRouletteCar(int position);
};

}  // namespace ui::menus
