/*
 * Declares the garage screen and the components it works with: the part slots, the body paint
 * state and the showroom model's fixer. The screen reaches its widgets through public weak
 * references that are filled from outside, as the garage layout does, while the car list, the
 * tiles and the current car stay private. Callers come in through the IGarageMenu overrides: Init
 * takes the car records and the id to select, and the others address a car by id, index or shared
 * record.
 */
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/coroutine_task.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/tween.h"
#include "platform/ui/ui_element.h"
#include "services/main_scene_menu.h"
#include "services/car_data.h"
#include "ui/menus/rp_stars.h"

namespace ui::menus {

class CarGarageItem;

// The references of one part slot.
class PartSlot : public platform::engine::Component {
 public:
  // The slot does not own its widgets, so a reference can be empty; test it before use, as the car
  // tiles do with theirs.
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::ui::UIButton> installButton, speedUpButton, speedUpAdButton;
  Ref<platform::ui::Image> materialImage, rarityImage;
  Ref<platform::ui::Label> bonusText, materialCurrentCountText, materialMaxCountText, timerText, speedUpPriceText,
      installPriceText;
  // The garage layout gives stateProgressor a MaxValue of 5 and leaves materialProgressor at its
  // default range.
  Ref<platform::ui::ProgressBar> materialProgressor, stateProgressor;
};

// Headless stand-in for the body material's paint: which texture and which
// column of the paint strip it shows.
class CarBodyPaint : public platform::engine::Component, public platform::ui::UiElement {
 public:
  std::string texture;
  float offsetX = 0;
  const char* Kind() const override { return "CarBodyPaint"; }
  void DescribeState(std::string& out) const override;
};

// Turns a race car model into a still showroom model.
class GarageCarFixer : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::engine::Transform> root;

 protected:
  void OnEnable() override;
  void LateUpdate() override;
};

// The garage screen: a grid of car tiles and the details, parts and actions
// of the car looked at. It shows the garage service's list and turns button
// presses into bus events.
class GarageMenu : public platform::engine::Component, public services::IGarageMenu {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  // The trailing slash lets a prefab name be appended directly, whereas kTilePrefab is already a
  // whole path.
  static constexpr const char* kCarFolder = "NorvanPrefabs/CarVariants/";
  static constexpr const char* kTilePrefab = "Menu/CarGarageItem";

  Ref<platform::ui::RectTransform> _carItemRootScroll;
  Ref<platform::engine::GameObject> _partUpgradePanel, _scrollViewParts;
  Ref<platform::ui::Label> _carNameText, _rpText;
  Ref<RpStars> _rpStars;
  std::vector<Ref<PartSlot>> _partSlots;
  // Parallel to _partSlots: the garage layout adds one entry to both lists in each pass, so index
  // i means the same part in either.
  std::vector<Ref<platform::engine::GameObject>> _partInstallAnims;
  Ref<platform::ui::UIButton> _partsButton, _upgradeButton, _upgradeBoostHardButton, _upgradeBoostAdButton,
      _assembleButton, _paintButton;
  Ref<platform::ui::Image> _engineIcon, _transmissionIcon, _wheelIcon;
  // The garage layout points carItemRootScroll at the same grid as _carItemRootScroll, so moving
  // one moves the other.
  Ref<platform::ui::RectTransform> carItemRootScroll, _buttonsRect;
  Ref<platform::ui::Label> _maxSpeedText, _accelerationText, _steeringText, _upgradingPopupText,
      _partInstallingTimeText, _upgradeTimeText, _blueprintCountText, _blueprintCountAddText, _assemblyPriceText,
      _upgradePriceText, _upgradePriceAddText, _speedUpPriceText;
  Ref<platform::ui::ProgressBar> _stateProgressor, _partsProgressor;
  // This can be pointed at another stand after the layout has set it, so read it when needed
  // instead of keeping a copy.
  Ref<platform::engine::Transform> carContainer;
  Ref<platform::ui::ParticleSystem> upgradeAnim, openCarAnim;
  // The garage layout sets this to 10 and uses it as the grid's row spacing. With cells 140 high,
  // one row then takes 150 units, so a scroll offset worked out with another value would miss its
  // row.
  float gridSpacing = 20.0f;  // vertical spacing of the grid rows

  // IGarageMenu
  void Init(const std::vector<std::shared_ptr<CarData>>& cars, int selectedCarId) override;
  void SetSelectedFrame(int carId) override;
  int SelectedCarId() const override { return selectedCarId_; }
  void RecolorIcon(int index, int colorInd) override;
  void SetCarColor(const std::shared_ptr<CarData>& car, int colorInd) override;

  void OnCarSelected(int carId);
  void OnGarageOpenSelect();
  void OpenPaintPopup();
  void OnMaterialTabClosed();
  void ScrollToCar(int carInd);
  // Speed-up price of a remaining time: max(1, seconds / TimeBoostHard).
  static int SpeedUpPrice(int seconds);

  // Null until a car has been assigned. The reference is to the member itself and follows later
  // changes, so copy the pointer to hold on to one car.
  const std::shared_ptr<CarData>& CurrentCar() const { return _currentCar; }
  const std::vector<Ref<CarGarageItem>>& Items() const { return _itemsList; }
  CarGarageItem* ItemOf(int carId) const;
  // A raw pointer read from a weak reference; fetch it again for each use, since it does not keep
  // the model alive.
  platform::engine::GameObject* CarObject() const { return _carObject.Get(); }
  int CurrentState() const { return _currentState; }
  bool Ready() const { return _ready; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Construct();
  void AddTile(const std::shared_ptr<CarData>& car);
  void UpdateGarage();
  void UpdateUi();
  void SetPartSlots();
  void BindCarButtons();
  platform::engine::Routine PartsTick();
  platform::engine::Routine CarTick();
  platform::engine::Routine LayoutButtons();
  void ShowCarButtons(CarState state);
  void RebuildButtonsRow();

  std::vector<Ref<CarGarageItem>> _itemsList;
  Ref<CarGarageItem> _currentItem, _selecetedItem;
  float _scrollStartPosY = 0;
  bool _ready = false;
  std::shared_ptr<CarData> _currentCar;
  std::vector<std::shared_ptr<CarData>> _carList;
  int _currentState = 0;
  Ref<platform::engine::GameObject> _carObject;
  std::shared_ptr<core::CoroutineTask> _tickRoutine, _carTick;
  std::array<platform::ui::Tween, 3> _tweeners{};
  // Until this is first assigned, comparing it with a car that is NotAvailable finds no change.
  CarState prevCarState = CarState::NotAvailable;
  int selectedCarId_ = 0;
  // As the last member it is destroyed before the fields above it, which its handlers may use;
  // keep it last.
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::menus
