#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/ui/animator.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "ui/menus/car_garage.h"
#include "ui/menus/garage_tiles.h"

namespace ui::menus {

class CarPaintController;

// The level-unlock garage's grid of car tiles, the name of the car shown,
// the buttons of an available car and the stand's light.
class UiCarGarage : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  static constexpr const char* kLightOn = "LightOn";
  static constexpr const char* kLightOff = "LightOff";
  static constexpr const char* kLightSwitchOn = "LightSwitchOn";

  Ref<platform::engine::Transform> carItemRoot;
  Ref<platform::ui::RectTransform> carItemRootScroll;
  Ref<CarGarageItem> selectedItem;
  Ref<CarGarage> carGarage;
  Ref<platform::ui::Animator> light;
  Ref<platform::ui::Label> carNameText, carNameDisabled;
  std::vector<Ref<platform::engine::GameObject>> buttons;
  std::vector<Ref<CarGarageItem>> itemsList;
  float scrollStartPosY = 0;
  float gridSpacing = 10;  // vertical spacing of the grid rows
  float startUnlockAnimDelay = 0.5f, enableFxDelay = 0.3f, recolorOpenedCarDelay = 0.4f, lightSwitchOnDelay = 0.6f;

  void Construct(const std::string& carName, std::vector<Car>& carList, CarPaintController* paints);
  void SetNameText(bool avaliable, const std::string& carName, int carInd);
  void OnItemClicked(CarGarageItem* item, Car* car);
  void OnItemClicked(int itemInd, Car* car);
  void OnItemSelected(CarGarageItem* item);
  void PreCarOpenSelected(int ind);
  void OnGarageOpenSelect(int ind);
  void RecolorIcon(int ind, int colorInd);
  void ScrollToCar(int carInd, bool carOpened);
  platform::engine::Routine StartOpenCar(int ind);
  void SetButtons(bool on);
  void ResetAvailability() {}
  CarGarageItem* Item(int ind) const;

 protected:
  void Start() override;

 private:
  void MoveFrame(CarGarageItem* item);
};

// The level-unlock garage built in code under `parent`: the grid, the name
// labels, the select and paint buttons, the light, the controller with its
// paint bookkeeping, and the paint popup's template.
struct LevelUnlockGarage {
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  static constexpr const char* kView = "LevelGarage";

  Ref<CarGarage> garage;
  Ref<UiCarGarage> view;
  Ref<CarPaintController> paints;

  static LevelUnlockGarage Build(platform::ui::RectTransform* parent);
  // Shows the screen: the tiles on first use, the cars opened by level, the stored choice.
  void Open();
};

}  // namespace ui::menus
