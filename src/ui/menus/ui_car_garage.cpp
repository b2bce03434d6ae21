/*
 * Fills the level-unlock garage's grid with a tile per car and keeps the selection, name labels,
 * buttons and light in step with the car picked. Tiles are appended in car-list order, so the same
 * index names a tile in itemsList and a car in the controller's list. A click updates the view
 * first and then reports the choice to the CarGarage, which in turn starts the opening of a car
 * once a scroll has ended. The garage, light and labels are weak references, tested before use.
 */
#include "ui/menus/ui_car_garage.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/tween.h"
#include "platform/ui/view.h"
#include "ui/menus/car_paint_controller.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/main_scene_logic.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {
constexpr const char* kTag = "<color=cyan>[UiCarGarage]: </color>";

void SetLabel(const pe::WeakRef<pu::Label>& label, bool shown, const std::string& text) {
  if (!label) return;
  label->SetText(text);
  label->GetGameObject()->SetActive(shown);
}
}  // namespace

// Records the resting scroll offset that ScrollToCar measures from; until this has run the base is
// 0.
void UiCarGarage::Start() {
  if (carItemRootScroll) scrollStartPosY = carItemRootScroll->AnchoredPosition().y;
}

// Appends without clearing itemsList, so a second call would add a second set of tiles and break
// the match between tile and car indexes. Open calls it just when the list is empty. Without a
// paint controller a tile shows the car's default color.
void UiCarGarage::Construct(const std::string& carName, std::vector<Car>& carList, CarPaintController* paints) {
  if (!carItemRoot) return;
  pe::Prefab* prefab = pe::Resources::LoadPrefab(GarageMenu::kTilePrefab);
  // Falls back to the template built in code, registered under the same path, when no prefab
  // loads.
  if (!prefab) prefab = pe::Resources::RegisterPrefab(GarageMenu::kTilePrefab, &CarGarageItem::BuildTemplate);
  for (std::size_t i = 0; i < carList.size(); ++i) {
    const Car& car = carList[i];
    auto data = std::make_shared<CarData>();
    data->id = car.ind;
    data->sortId = static_cast<int>(i) + 1;
    data->stringId = car.stringId;
    data->name = car.name;
    data->state = car.avaliable ? CarState::Default : CarState::NotAvailable;
    data->defaultColorId = car.color;
    data->currentColorId = paints ? paints->GetColorPairByCarName(car.stringId) : car.color;
    pe::GameObject* go = pe::Object::Instantiate(prefab, carItemRoot.Get());
    go->SetName("LevelCar" + std::to_string(car.ind));
    auto* item = go->GetComponent<CarGarageItem>();
    item->Init(data, false);
    // The choice is stored as the car's string id, so that is what selects its tile.
    if (car.stringId == carName) MoveFrame(item);
    // The handler keeps an index and a weak reference, not a pointer into carList, because vector
    // elements can move. The car is looked up again at click time and the index checked against
    // the list's size then.
    const int ind = static_cast<int>(i);
    Ref<UiCarGarage> self(this);
    if (item->button)
      item->button->OnClick.Action = [self, ind] {
        if (!self || !self->carGarage) return;
        auto& cars = self->carGarage->GetCars();
        if (ind < static_cast<int>(cars.size())) self->OnItemClicked(self->Item(ind), &cars[static_cast<std::size_t>(ind)]);
      };
    itemsList.emplace_back(item);
  }
}

// Gives null, with a warning in the log, for an index out of range or a tile that has been
// destroyed; callers have to test the result.
CarGarageItem* UiCarGarage::Item(int ind) const {
  if (ind < 0 || ind >= static_cast<int>(itemsList.size()) || !itemsList[static_cast<std::size_t>(ind)]) {
    pe::Log::Warning(std::string(kTag) + "no tile at " + std::to_string(ind));
    return nullptr;
  }
  return itemsList[static_cast<std::size_t>(ind)].Get();
}

// Both labels receive the name, but one is shown and the other hidden, so availability decides
// which look the player sees.
void UiCarGarage::SetNameText(bool avaliable, const std::string& carName, int) {
  SetLabel(carNameText, avaliable, carName);
  SetLabel(carNameDisabled, !avaliable, carName);
}

void UiCarGarage::SetButtons(bool on) {
  for (auto& b : buttons)
    if (b) b->SetActive(on);
}

// A null item leaves the present selection alone. The old tile is deselected before the new one is
// selected, and choosing the same tile again skips the deselect.
void UiCarGarage::MoveFrame(CarGarageItem* item) {
  if (!item) return;
  if (selectedItem && selectedItem.Get() != item) selectedItem->Deselect();
  item->Select();
  selectedItem = item;
}

// The clicked tile takes the frame even when its car is unavailable; the buttons and the light
// then show that it cannot be used.
void UiCarGarage::OnItemClicked(CarGarageItem* item, Car* car) {
  if (!item || !car) return;
  SetNameText(car->avaliable, car->name, car->ind);
  MoveFrame(item);
  SetButtons(car->avaliable);
  if (light) light->Play(car->avaliable ? kLightOn : kLightOff);
  if (carGarage) carGarage->OnCarSelected(item->CarStringIdName(), car);
}

// Unlike the overload that takes a tile, this one leaves the frame where it was for an unavailable
// car, though the name, buttons and light still change and the garage is still told.
void UiCarGarage::OnItemClicked(int itemInd, Car* car) {
  CarGarageItem* item = Item(itemInd);
  if (!item || !car) return;
  SetNameText(car->avaliable, car->name, car->ind);
  if (car->avaliable) MoveFrame(item);
  SetButtons(car->avaliable);
  if (light) light->Play(car->avaliable ? kLightOn : kLightOff);
  if (carGarage) carGarage->OnCarSelected(item->CarStringIdName(), car);
}

void UiCarGarage::OnItemSelected(CarGarageItem* item) { MoveFrame(item); }

// Changes the text and the frame but not which label or buttons are visible.
void UiCarGarage::PreCarOpenSelected(int ind) {
  CarGarageItem* item = Item(ind);
  if (!item) return;
  if (carNameText) carNameText->SetText(item->CarName());
  MoveFrame(item);
}

// The buttons come on before the tile lookup, so they appear even if the index has no tile.
void UiCarGarage::OnGarageOpenSelect(int ind) {
  SetButtons(true);
  CarGarageItem* item = Item(ind);
  if (!item) return;
  SetNameText(true, item->CarName(), ind);
  MoveFrame(item);
}

void UiCarGarage::RecolorIcon(int ind, int colorInd) {
  if (CarGarageItem* item = Item(ind)) item->RecolorIcon(colorInd);
}

// Rows hold three tiles: car 7 is in row 7 / 3 = 2. With a tile height of 100, spacing 10 and base
// 0, the target is 100 * 1 + 10 * 2 = 120 before clamping. The height comes from the selected tile
// and counts as 0 when none is selected; the grid's own spacing replaces gridSpacing if there is a
// grid.
void UiCarGarage::ScrollToCar(int carInd, bool carOpened) {
  const float h = selectedItem ? pu::RectTransform::Of(selectedItem->GetGameObject())->SizeDelta().y : 0.0f;
  float g = gridSpacing;
  if (carItemRootScroll)
    if (auto* grid = carItemRootScroll->GetGameObject()->GetComponent<pu::GridLayoutGroup>()) g = grid->spacing2.y;
  const int r = carInd / 3;
  const float y0 = scrollStartPosY;
  float target = y0 + h * static_cast<float>(r - 1) + g * static_cast<float>(r);
  const float upper = carItemRootScroll ? carItemRootScroll->SizeDelta().y - y0 : y0;
  // Row 0 computes a target one tile height above the base, and the outer max brings it back to
  // y0. The inner max keeps the upper limit from falling below y0 when the content is short.
  target = std::max(y0, std::min(target, std::max(y0, upper)));
  Ref<pu::RectTransform> rect = carItemRootScroll;
  Ref<UiCarGarage> self(this);
  pu::Tweens::To([rect] { return rect ? rect->AnchoredPosition().y : 0.0f; },
                 [rect](float y) {
                   if (rect) rect->SetAnchoredY(y);
                 },
                 target, 0.5f)
      .SetTarget(this)
      .OnComplete([self, carOpened] {
        // The opening waits for the tween to complete, so it does not run while the grid is still
        // scrolling.
        if (carOpened && self && self->carGarage) self->StartCoroutine(self->carGarage->StartCarOpening());
      });
}

pe::Routine UiCarGarage::StartOpenCar(int ind) {
  Ref<UiCarGarage> self(this);
  co_await pe::WaitForSecondsRealtime{startUnlockAnimDelay};
  co_await pe::WaitForSecondsRealtime{enableFxDelay};
  if (!self) co_return;
  if (carGarage) carGarage->EnableFx();
  co_await pe::WaitForSecondsRealtime{recolorOpenedCarDelay};
  if (!self) co_return;
  if (carGarage) carGarage->RecolorOpenedCar();
  co_await pe::WaitForSecondsRealtime{lightSwitchOnDelay};
  if (!self) co_return;
  if (light) light->Play(kLightSwitchOn);
  core::MonoSingleton<EasyInputLocker>::Instance()->UnlockInput();
  SetButtons(true);
  if (CarGarageItem* item = Item(ind)) SetNameText(true, item->CarName(), ind);
}

// Availability has to be set before Construct, since each tile copies its state from the car when
// it is built. OnGarageOpen runs last, when the tiles exist and the view has been shown.
void LevelUnlockGarage::Open() {
  if (!garage || !view) return;
  if (view->itemsList.empty()) {
    garage->CreateCarAvailabilityArray();
    garage->SetCarAvailability();
    view->Construct(garage->GetCurrentCarName(), garage->GetCars(), paints.Get());
  }
  pu::View::ShowView(MainSceneLogic::CATEGORY, kView);
  garage->OnGarageOpen();
}

}  // namespace ui::menus
