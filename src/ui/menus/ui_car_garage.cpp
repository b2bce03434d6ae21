#include "ui/menus/ui_car_garage.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/popup.h"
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

void UiCarGarage::Start() {
  if (carItemRootScroll) scrollStartPosY = carItemRootScroll->AnchoredPosition().y;
}

void UiCarGarage::Construct(const std::string& carName, std::vector<Car>& carList, CarPaintController* paints) {
  if (!carItemRoot) return;
  pe::Prefab* prefab = pe::Resources::LoadPrefab(GarageMenu::kTilePrefab);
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

CarGarageItem* UiCarGarage::Item(int ind) const {
  if (ind < 0 || ind >= static_cast<int>(itemsList.size()) || !itemsList[static_cast<std::size_t>(ind)]) {
    pe::Log::Warning(std::string(kTag) + "no tile at " + std::to_string(ind));
    return nullptr;
  }
  return itemsList[static_cast<std::size_t>(ind)].Get();
}

void UiCarGarage::SetNameText(bool avaliable, const std::string& carName, int) {
  SetLabel(carNameText, avaliable, carName);
  SetLabel(carNameDisabled, !avaliable, carName);
}

void UiCarGarage::SetButtons(bool on) {
  for (auto& b : buttons)
    if (b) b->SetActive(on);
}

void UiCarGarage::MoveFrame(CarGarageItem* item) {
  if (!item) return;
  if (selectedItem && selectedItem.Get() != item) selectedItem->Deselect();
  item->Select();
  selectedItem = item;
}

void UiCarGarage::OnItemClicked(CarGarageItem* item, Car* car) {
  if (!item || !car) return;
  SetNameText(car->avaliable, car->name, car->ind);
  MoveFrame(item);
  SetButtons(car->avaliable);
  if (light) light->Play(car->avaliable ? kLightOn : kLightOff);
  if (carGarage) carGarage->OnCarSelected(item->CarStringIdName(), car);
}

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

void UiCarGarage::PreCarOpenSelected(int ind) {
  CarGarageItem* item = Item(ind);
  if (!item) return;
  if (carNameText) carNameText->SetText(item->CarName());
  MoveFrame(item);
}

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

void UiCarGarage::ScrollToCar(int carInd, bool carOpened) {
  const float h = selectedItem ? pu::RectTransform::Of(selectedItem->GetGameObject())->SizeDelta().y : 0.0f;
  float g = gridSpacing;
  if (carItemRootScroll)
    if (auto* grid = carItemRootScroll->GetGameObject()->GetComponent<pu::GridLayoutGroup>()) g = grid->spacing2.y;
  const int r = carInd / 3;
  const float y0 = scrollStartPosY;
  float target = y0 + h * static_cast<float>(r - 1) + g * static_cast<float>(r);
  const float upper = carItemRootScroll ? carItemRootScroll->SizeDelta().y - y0 : y0;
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

// ---- built in code

namespace {

pe::GameObject* Node(const std::string& name, pu::RectTransform* parent, pe::Vector2 size, pe::Vector2 at = {0, 0}) {
  pe::GameObject* go = pu::CreateNode(name, parent, size);
  pu::RectTransform::Of(go)->SetAnchoredPosition(at);
  return go;
}

pu::UIButton* Button(const std::string& name, pu::RectTransform* parent, pe::Vector2 size, pe::Vector2 at) {
  pe::GameObject* go = Node(name, parent, size, at);
  go->AddComponent<pu::Image>();
  return go->AddComponent<pu::UIButton>();
}

void RegisterPaintPopup() {
  if (pu::PopupDatabase::Contains(CarPaintController::kPopupName)) return;
  pu::PopupDatabase::Register(CarPaintController::kPopupName, [](pe::GameObject& root) {
    auto* container = pu::RectTransform::Of(root.GetComponent<pu::Popup>()->Container());
    auto* panel = pu::RectTransform::Of(Node("PaintPanel", container, {1000, 900}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* view = root.AddComponent<UiCarPaintPopup>();
    view->colorItemsRoot = Node("Colors", panel, {960, 700}, {0, 60})->GetTransform();
    view->saveButton = Button("PaintSaveButton", panel, {300, 110}, {0, -360});
  });
}

}  // namespace

LevelUnlockGarage LevelUnlockGarage::Build(pu::RectTransform* parent) {
  RegisterPaintPopup();
  LevelUnlockGarage out;
  // The components sit on an always-active holder: the hidden view is inactive and
  // would neither start them nor host their routines.
  pe::GameObject* holder = Node("LevelGarageHolder", parent, {1080, 1520});
  auto* garage = holder->AddComponent<CarGarage>();
  auto* paints = holder->AddComponent<CarPaintController>();
  auto* view = holder->AddComponent<UiCarGarage>();
  pe::GameObject* screen = Node(kView, pu::RectTransform::Of(holder), {1080, 1520});
  pu::View::Create(screen, MainSceneLogic::CATEGORY, kView, true);
  auto* rect = pu::RectTransform::Of(screen);
  garage->uiCarGarage = view;
  garage->paintController = paints;
  paints->carGarage = garage;
  view->carGarage = garage;

  pe::GameObject* grid = Node("LevelCarGrid", rect, {470, 660}, {-270, -430});
  auto* layout = grid->AddComponent<pu::GridLayoutGroup>();
  layout->cellSize = {150, 150};
  layout->spacing2 = {10, view->gridSpacing};
  layout->constraintCount = 3;
  view->carItemRoot = grid->GetTransform();
  view->carItemRootScroll = pu::RectTransform::Of(grid);

  view->carNameText = Node("LevelCarName", rect, {600, 80}, {0, 700})->AddComponent<pu::Label>();
  view->carNameDisabled = Node("LevelCarNameLocked", rect, {600, 80}, {0, 700})->AddComponent<pu::Label>();
  view->carNameDisabled->GetGameObject()->SetActive(false);
  view->light = Node("StandLight", rect, {10, 10})->AddComponent<pu::Animator>();

  pu::UIButton* paint = Button("LevelPaintButton", rect, {200, 110}, {300, 60});
  pe::WeakRef<CarPaintController> weakPaints(paints);
  paint->OnClick.Action = [weakPaints] {
    if (weakPaints) weakPaints->OpenPaint();
  };
  view->buttons.emplace_back(paint->GetGameObject());
  pe::GameObject* warning = Node("NewPaint", pu::RectTransform::Of(paint->GetGameObject()), {40, 40}, {80, 40});
  warning->AddComponent<pu::Image>()->raycastTarget = false;
  warning->SetActive(false);
  paints->newPaintWarning = warning;

  pu::UIButton* close = Button("LevelGarageClose", rect, {200, 110}, {-300, 60});
  pe::WeakRef<CarGarage> weakGarage(garage);
  close->OnClick.Action = [weakGarage] {
    if (!weakGarage) return;
    weakGarage->OnGarageClose();
    pu::View::HideView(MainSceneLogic::CATEGORY, kView);
  };

  garage->FX = Node("OpenFx", rect, {10, 10})->AddComponent<pu::ParticleSystem>();
  // The model stand.
  garage->carContainer = pe::GameObject::Create("LevelGarageCarContainer")->GetTransform();

  out.garage = garage;
  out.view = view;
  out.paints = paints;
  return out;
}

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
