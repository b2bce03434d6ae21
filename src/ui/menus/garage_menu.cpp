/*
 * Runs the garage screen: a grid of car tiles, the chosen car's model and paint, its figures, and
 * its upgrade and part slots. Init builds the tiles once and afterwards refreshes them. A tile
 * press goes through OnCarSelected, which sets _currentCar first because the panel, selection
 * frame, buttons and paint all read it. UpdateUi redraws the car panel, calls SetPartSlots for the
 * parts and restarts the one-second ticks that update the timers. Button presses are sent as
 * events or popups; the car data is only read here.
 */
#include "ui/menus/garage_menu.h"

#include <algorithm>
#include <charconv>

#include "core/common_controller.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/localization_controller.h"
#include "core/main_controller.h"
#include "interfaces/ui/popups/i_popup_car_paint_service.h"
#include "interfaces/ui/popups/i_popup_garage_ads_service.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_group.h"
#include "race/car_controller.h"
#include "race/obstacle_handler.h"
#include "server_api/trelk_api_module_vars.h"
#include "services/car_paint_storage_so.h"
#include "services/countdown_text.h"
#include "ui/menus/asset_storages.h"
#include "ui/menus/garage_tiles.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;

namespace {
constexpr const char* kTag = "<color=cyan>[GarageMenu]: </color>";

// Reads back the number a label shows, as the start of a count animation. The whole text must be a
// number, so "?" or "12/" gives 0, as does a missing label.
int ParseShown(const pu::Label* label) {
  if (!label) return 0;
  const std::string& text = label->Text();
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() ? value : 0;
}

void SetText(const pe::WeakRef<pu::Label>& label, const std::string& text) {
  if (label) label->SetText(text);
}

// The state bar has no value 6: the states after a part install move up one.
int StateBarValue(CarState state) {
  const int v = static_cast<int>(state);
  return v >= static_cast<int>(CarState::Upgradable) ? v + 1 : v;
}

template <class F>
void Bind(const pe::WeakRef<pu::UIButton>& button, F action) {
  // Assigning replaces the previous action, so binding again on each refresh does not stack up
  // handlers.
  if (button) button->OnClick.Action = std::move(action);
}
}  // namespace

// Appends to the text it is given. The offset has four decimals, so 0.125 is written as 0.1250.
void CarBodyPaint::DescribeState(std::string& out) const {
  char offset[32];
  std::snprintf(offset, sizeof offset, "%.4f", offsetX);
  out += " texture=" + texture + " offset=" + offset;
}

// Turns a model that carries race components into a display piece, so that it neither drives,
// blinks nor falls in the menu. Each component may be absent, which the helper accepts.
void GarageCarFixer::OnEnable() {
  if (!root) root = GetTransform();
  pe::GameObject* go = root->GetGameObject();
  auto strip = [](auto* c) {
    if (c) pe::Object::DestroyImmediate(c);
  };
  strip(go->GetComponent<race::CarController>());
  strip(go->GetComponent<race::ObstacleHandler>());
  strip(go->GetComponent<race::Blinking>());
  strip(go->GetComponent<pu::Animator>());
  strip(go->GetComponent<platform::physics::Rigidbody>());
  // The canvas is only hidden, not destroyed, and only the first one found.
  if (auto* canvas = go->GetComponentInChildren<pu::Canvas>(true)) canvas->GetGameObject()->SetActive(false);
}

// Holds the car at world height 0 after the frame's other updates, leaving x and z alone.
void GarageCarFixer::LateUpdate() {
  pe::Vector3 p = GetTransform()->Position();
  GetTransform()->SetPosition({p.x, 0.0f, p.z});
}

void GarageMenu::OnEnable() {
  // Taken on each enable as the grid's resting position; ScrollToCar measures from it and never
  // scrolls above it.
  if (_carItemRootScroll) _scrollStartPosY = _carItemRootScroll->AnchoredPosition().y;
  subscriptions_ += EventController::Listen<&GarageMenu::OnGarageOpenSelect>(EventMessage::OnGarageOpened, this);
}

void GarageMenu::OnDisable() {
  // OnEnable subscribes again each time, so keeping the old subscription would handle one opening
  // event several times.
  subscriptions_.Clear();
}

// Whole units of time, but at least 1. With 300 seconds per unit, 1000 seconds cost 3, and 200
// seconds or none cost 1.
int GarageMenu::SpeedUpPrice(int seconds) {
  auto* main = core::MainController::Instance();
  const int perUnit = main ? main->Vars()->TimeBoostHard() : 0;
  if (perUnit <= 0) return 1;  // no variables yet: never divide by nothing
  return std::max(1, seconds / perUnit);
}

// The first call builds the grid and takes selectedCarId; later calls ignore that argument and
// only refresh, so the player's choice in the menu stays.
void GarageMenu::Init(const std::vector<std::shared_ptr<CarData>>& cars, int selectedCarId) {
  _carList = cars;
  if (!_ready) {
    selectedCarId_ = selectedCarId;
    Construct();
    return;
  }
  UpdateGarage();
}

// The car must not be null; both callers check this. If no prefab can be loaded, the tile is built
// from code and registered under the same name.
void GarageMenu::AddTile(const std::shared_ptr<CarData>& car) {
  if (!_carItemRootScroll) return;
  pe::Prefab* prefab = pe::Resources::LoadPrefab(kTilePrefab);
  if (!prefab) prefab = pe::Resources::RegisterPrefab(kTilePrefab, &CarGarageItem::BuildTemplate);
  pe::GameObject* go = pe::Object::Instantiate(prefab, _carItemRootScroll->GetTransform());
  go->SetName("Car" + std::to_string(car->id));
  auto* item = go->GetComponent<CarGarageItem>();
  item->Init(car, false);
  if (car->id == selectedCarId_) {
    item->Select();
    _selecetedItem = item;
  }
  // The press keeps only the id and looks the car up in _carList, so it finds the current entry
  // even after Init has replaced the list.
  const int id = car->id;
  pe::WeakRef<GarageMenu> self(this);
  Bind(item->button, [self, id] {
    if (self) self->OnCarSelected(id);
  });
  _itemsList.emplace_back(item);
}

// Sorts a copy, leaving _carList as given; cars with equal sortId keep their list order. Tiles
// added later by UpdateGarage go to the end instead.
void GarageMenu::Construct() {
  std::vector<std::shared_ptr<CarData>> ordered;
  for (const auto& car : _carList)
    if (car) ordered.push_back(car);
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a->sortId < b->sortId; });
  for (const auto& car : ordered) AddTile(car);
  pe::WeakRef<GarageMenu> self(this);
  Bind(_paintButton, [self] {
    if (self) self->OpenPaintPopup();
  });
  _ready = true;
}

// Searches by the car each tile holds, skipping destroyed tiles; null means the car has no tile
// yet.
CarGarageItem* GarageMenu::ItemOf(int carId) const {
  for (const auto& item : _itemsList)
    if (item && item->car && item->car->id == carId) return item.Get();
  return nullptr;
}

void GarageMenu::UpdateGarage() {
  // Cars that came after the grid was built get their tiles now.
  for (const auto& car : _carList)
    if (car && !ItemOf(car->id)) AddTile(car);
  // Compares the state at the last refresh with the present one: leaving CanAssemble or InUpgrade
  // plays the opening animation. _currentCar is not fetched again from the list, so the change is
  // seen only if that same object was updated.
  if (_currentCar) {
    const bool assembled = prevCarState == CarState::CanAssemble && _currentCar->state != CarState::CanAssemble;
    const bool upgraded = prevCarState == CarState::InUpgrade && _currentCar->state != CarState::InUpgrade;
    if ((assembled || upgraded) && openCarAnim) openCarAnim->Play();
  }
  for (const auto& item : _itemsList)
    if (item) item->UpdateItem();
  // Stored after the comparison, otherwise the two states would always be equal and the animation
  // would never play.
  if (_currentCar) prevCarState = _currentCar->state;
  UpdateUi();
}

// Shows a car, which need not be drivable. An unknown id changes nothing.
void GarageMenu::OnCarSelected(int carId) {
  std::shared_ptr<CarData> car;
  for (const auto& c : _carList)
    if (c && c->id == carId) car = c;
  if (!car) {
    pe::Log::Warning(std::string(kTag) + "no car " + std::to_string(carId) + " in the garage list");
    return;
  }
  // Must come before the calls below: UpdateUi and SetSelectedFrame both read the car from here.
  _currentCar = car;
  UpdateUi();
  SetText(_carNameText, car->name);
  SetSelectedFrame(carId);
  pe::Prefab* model = pe::Resources::LoadPrefab(std::string(kCarFolder) + car->stringId);
  if (!model) {
    pe::Log::Warning(std::string(kTag) + "no model for " + car->stringId + "; the previous one stays");
  } else if (carContainer) {
    // The old model is removed only when a new one is ready to replace it, so the stand is not
    // left empty by a missing model.
    if (_carObject) pe::Object::Destroy(_carObject.Get());
    pe::GameObject* go = pe::Object::Instantiate(model, carContainer.Get());
    go->AddComponent<GarageCarFixer>();
    _carObject = go;
  }
  BindCarButtons();
  // Without this, going from a car in InUpgrade to one in another state would look like a finished
  // upgrade at the next UpdateGarage.
  prevCarState = car->state;
  // Comes after the model swap, since it paints the object that is now in _carObject.
  SetCarColor(car, car->currentColorId);
}

// Each action holds the car it was bound for, so these must be bound again whenever another car is
// shown. The advert boost button is bound in UpdateUi instead.
void GarageMenu::BindCarButtons() {
  auto car = _currentCar;
  Bind(_upgradeBoostHardButton, [car] { EventController::Invoke(EventMessage::OnCarUpgradeBoost, car, true); });
  Bind(_upgradeButton, [car] { EventController::Invoke(EventMessage::OnCarUpgrade, car, false); });
  Bind(_assembleButton, [car] { EventController::Invoke(EventMessage::OnCarBuy, car, false); });
}

void GarageMenu::SetSelectedFrame(int carId) {
  CarGarageItem* item = ItemOf(carId);
  if (!item) {
    pe::Log::Warning(std::string(kTag) + "no tile for car " + std::to_string(carId));
    return;
  }
  // _currentItem is the tile being viewed, while _selecetedItem carries the frame. Viewing a car
  // that cannot be driven moves only the first, so the frame stays on the last drivable one.
  _currentItem = item;
  if (!_currentCar || !IsDrivable(_currentCar->state)) return;
  if (_selecetedItem) _selecetedItem->Deselect();
  item->Select();
  _selecetedItem = item;
  selectedCarId_ = carId;
}

void GarageMenu::UpdateUi() {
  // The old tick writes the same labels and may not be needed for the new car, so it ends before
  // anything is redrawn.
  if (_carTick) _carTick->Stop();
  _carTick = nullptr;
  // Cleared ahead of the early return, so no stars remain when there is no car.
  if (_rpStars) _rpStars->SetStars(0);
  if (!_currentCar) return;
  // A count still running for the previous car would keep overwriting the new figures.
  for (auto& t : _tweeners) t.Kill();
  const CarData& car = *_currentCar;
  if (car.state != CarState::NotAvailable) {
    const pe::WeakRef<pu::Label> labels[] = {_maxSpeedText, _accelerationText, _steeringText};
    const int targets[] = {car.visualSpeed, car.visualAccel, car.visualHandling};
    for (int i = 0; i < 3; ++i) {
      pe::WeakRef<pu::Label> label = labels[i];
      if (!label) continue;
      // The count starts from what the label shows now, even if an earlier count was cut short: a
      // label at 120 with target 150 runs from 120. The shared number outlives this call because
      // both tween functions hold it.
      auto value = std::make_shared<int>(ParseShown(label.Get()));
      _tweeners[i] = pu::Tweens::To([value] { return *value; },
                                    [value, label](int v) {
                                      *value = v;
                                      if (label) label->SetText(std::to_string(v));
                                    },
                                    targets[i], 0.6f)
                         .SetEase(pu::Ease::InOutCubic)
                         .SetTarget(label.Get());
    }
  }
  auto carPtr = _currentCar;
  Bind(_upgradeBoostAdButton, [carPtr] { EventController::Invoke(EventMessage::OnCarUpgradeBoost, carPtr, false); });
  // Grade 0 would give index -1. A part in state 2 shows the next grade's icon: at grade 3 the
  // index is 3 rather than 2, and at grade 5 it is capped at 4.
  if (car.currentGrade > 0) {
    const pe::WeakRef<pu::Image> icons[] = {_engineIcon, _transmissionIcon, _wheelIcon};
    for (int i = 0; i < 3; ++i) {
      const int index = std::min(4, car.currentGrade - 1 + (car.partStates[i] == 2 ? 1 : 0));
      if (auto sprite = CarGradeIconStorageSO::PartIcon(i + 1, index); sprite && icons[i]) icons[i]->SetSprite(*sprite);
    }
  }
  const std::string price = std::to_string(car.upgradePrice);
  SetText(_assemblyPriceText, price);
  SetText(_upgradePriceText, price);
  SetText(_upgradePriceAddText, price);
  SetText(_rpText, std::to_string(car.rp));
  const std::string blueprints = std::to_string(car.blueprintsCount) + "/" + std::to_string(car.blueprintsForNextGrade);
  SetText(_blueprintCountText, blueprints);
  SetText(_blueprintCountAddText, blueprints);
  if (_rpStars) _rpStars->SetStars(car.currentGrade);
  SetText(_speedUpPriceText, std::to_string(SpeedUpPrice(car.upgradeTime)));
  _currentState = StateBarValue(car.state);
  if (_stateProgressor) _stateProgressor->InstantSetValue(static_cast<float>(_currentState));
  // Replaces the figures already written with question marks; the three count animations were
  // skipped above, so none writes over them.
  if (car.state == CarState::NotAvailable) {
    for (auto* label : {&_maxSpeedText, &_accelerationText, &_steeringText, &_rpText}) SetText(*label, "?");
  }
  // The tick only has work while one of the two times is running. UpdateUi has to run again to
  // start it for a time set later.
  if (car.materialTime != 0 || car.upgradeTime != 0)
    _carTick = core::CoroutineController::StartCoroutine(CarTick(), "GarageCarTick");
  SetPartSlots();
  pe::WeakRef<GarageMenu> self(this);
  // The car is read when the delay ends, not when it starts. If the player taps two cars quickly,
  // the waiting calls report the later one, and only if it can be driven.
  core::CoroutineController::WaitForSeconds(
      [self] {
        if (self && self->_currentCar && IsDrivable(self->_currentCar->state))
          EventController::Invoke(EventMessage::OnCarSelected, self->_currentCar->id);
      },
      0.2f, "TryUserCar");
  SetText(_upgradingPopupText,
          core::LocalizationController::GetString(car.state == CarState::InUpgrade ? "CAR_UPGRADE" : "MATERIALS_INSTALLING"));
  ShowCarButtons(car.state);
  // Switching buttons on or off changes the row, so it is laid out again after ShowCarButtons.
  RebuildButtonsRow();
  if (GetGameObject()->ActiveInHierarchy()) StartCoroutine(LayoutButtons());
}

// Each action only where the garage service can do it: a press in another
// state would only be refused ("wrongState"). A car not seen yet shows its
// closed body, which takes no paint.
void GarageMenu::ShowCarButtons(CarState state) {
  const std::pair<const pe::WeakRef<pu::UIButton>*, bool> shown[] = {
      {&_assembleButton, state == CarState::CanAssemble},
      {&_upgradeButton, state == CarState::Upgradable},
      {&_upgradeBoostHardButton, state == CarState::InUpgrade},
      {&_upgradeBoostAdButton, state == CarState::InUpgrade},
      {&_paintButton, state != CarState::NotAvailable},
  };
  // Buttons already in the right state are left alone, so a refresh does not needlessly switch
  // them.
  for (const auto& [button, on] : shown)
    if (*button && (*button)->GetGameObject()->ActiveSelf() != on) (*button)->GetGameObject()->SetActive(on);
}

void GarageMenu::RebuildButtonsRow() {
  if (!_buttonsRect) return;
  if (auto* row = _buttonsRect->GetGameObject()->GetComponent<pu::LayoutGroup>()) row->Rebuild();
}

// Buttons shown by other screens' changes settle over the next second.
pe::Routine GarageMenu::LayoutButtons() {
  // Five rebuilds, 0.2 seconds apart, cover one second.
  for (int i = 0; i < 5; ++i) {
    co_await pe::WaitForSeconds{0.2f};
    RebuildButtonsRow();
  }
}

// Redraws the part slots from _currentCar. The tick is stopped first and started again at the end,
// so at most one started here runs however often this is called.
void GarageMenu::SetPartSlots() {
  if (_tickRoutine) _tickRoutine->Stop();
  _tickRoutine = nullptr;
  if (!_currentCar) return;
  const CarData& car = *_currentCar;
  auto carPtr = _currentCar;
  int sum = 0;
  bool showPanel = false;
  // State changes are animated only while the parts view is visible; otherwise the values jump,
  // and no install effect is started out of sight.
  const bool animate = _scrollViewParts && _scrollViewParts->ActiveInHierarchy();
  // The smaller count keeps both the slot list and the car's part arrays in range.
  const int slots = std::min<int>(static_cast<int>(_partSlots.size()), CarData::kSlots);
  for (int i = 0; i < slots; ++i) {
    PartSlot* slot = _partSlots[i].Get();
    if (!slot) continue;
    // Part numbers in events and popups start at 1, while the arrays start at 0.
    Bind(slot->installButton,
         [carPtr, i] { EventController::Invoke(EventMessage::OnInsertMaterialsClick, carPtr, i + 1, false); });
    Bind(slot->speedUpButton,
         [carPtr, i] { EventController::Invoke(EventMessage::OnBoostMaterialsClick, carPtr, i + 1, true); });
    const int have = car.partCurrentCount[i], need = car.partMaxCount[i];
    SetText(slot->bonusText, "+" + std::to_string(car.partVisualBonus[i] * 3));
    // Surplus material is not shown: 7 held of 5 needed reads "5/" and "5".
    SetText(slot->materialCurrentCountText, std::to_string(std::min(have, need)) + "/");
    SetText(slot->materialMaxCountText, std::to_string(need));
    SetText(slot->installPriceText, std::to_string(car.partInstallPrice[i]));
    SetText(slot->speedUpPriceText, std::to_string(SpeedUpPrice(car.partInstallTimeLeft[i])));
    // A need of 0 would divide by zero, so the bar is left as it was.
    if (need != 0 && slot->materialProgressor)
      slot->materialProgressor->InstantSetValue(std::min(1.0f, static_cast<float>(have) / static_cast<float>(need)));
    if (!car.partStringId[i].empty()) {
      std::vector<int> info = CarData::GetMaterialInfo(car.partStringId[i]);
      // The icon is entry 0 and the grade entry 1, so a shorter result cannot be used and the slot
      // keeps its earlier pictures.
      if (info.size() >= 2) {
        if (auto icon = MaterialsIconsStorageSO::Icon(info[0]); icon && slot->materialImage)
          slot->materialImage->SetSprite(*icon);
        if (auto color = GradeColorStorageSO::GradeColor(info[1]); color && slot->rarityImage)
          slot->rarityImage->SetColor(*color);
        // Plain copies, so the popup gets the values of this refresh and the action does not
        // depend on the car object. Each later refresh binds new ones.
        const int timeLeft = car.partInstallTimeLeft[i], trelkId = car.trelkId, icon = info[0], grade = info[1];
        Bind(slot->speedUpAdButton, [timeLeft, i, trelkId, icon, grade] {
          if (auto* common = core::CommonController::Instance())
            common->ShowPopup<ui::popups::IPopupGarageAdsService>({timeLeft, i + 1, trelkId, icon, grade});
        });
      } else {
        pe::Log::Warning(std::string(kTag) + "part string id without icon and grade: " + car.partStringId[i]);
      }
    }
    const int s = car.partStates[i];
    // The shown value is the fallback for a part state other than 0, 1 or 2 when there is enough
    // material.
    int value = slot->stateProgressor ? static_cast<int>(slot->stateProgressor->Value()) : 0;
    // State 0 is split by material: with 5 needed, 0 held gives 0, 3 held gives 1 and 5 held gives
    // 2. States 1 and 2 give 3 and 4.
    if (s == 0) value = have == 0 ? 0 : (have < need ? 1 : 2);
    else if (s == 1) value = 3;
    else if (s == 2) value = 4;
    else if (have < need) value = 1;
    if (slot->stateProgressor) {
      // Read before the value is changed: the install effect plays on arriving at 4, not on each
      // refresh of a slot already there.
      const int before = static_cast<int>(slot->stateProgressor->Value());
      if (animate) {
        slot->stateProgressor->SetValue(static_cast<float>(value));
        if (value == 4 && before != 4 && i < static_cast<int>(_partInstallAnims.size()) && _partInstallAnims[i])
          _partInstallAnims[i]->SetActive(true);
      } else {
        slot->stateProgressor->InstantSetValue(static_cast<float>(value));
      }
    }
    sum += value;
  }
  int stateSum = 0;
  for (int i = 0; i < slots; ++i) stateSum += car.partStates[i];
  (void)sum;
  // Requires the full number of slots, since with fewer the sum would leave some parts out.
  if (slots == CarData::kSlots && stateSum == 6) {
    const bool partsFull = _partsProgressor && _partsProgressor->Progress() >= 1.0f;
    // With 8 of 10 blueprints, or a parts bar that is not full, the slots go to value 5 and the
    // panel opens. With enough blueprints and a full bar, the effects are hidden and the bar
    // starts again at 0. A missing bar counts as not full.
    if (car.blueprintsCount < car.blueprintsForNextGrade || !partsFull) {
      pe::Log::Info("Set 5 part sate!!");
      for (int i = 0; i < slots; ++i)
        if (_partSlots[i] && _partSlots[i]->stateProgressor) _partSlots[i]->stateProgressor->InstantSetValue(5);
      showPanel = true;
    } else {
      for (auto& anim : _partInstallAnims)
        if (anim) anim->SetActive(false);
      if (_partsProgressor) _partsProgressor->InstantSetValue(0);
    }
  }
  // Set on each refresh, so the panel also closes as soon as the condition no longer holds.
  if (_partUpgradePanel) _partUpgradePanel->SetActive(showPanel);
  _tickRoutine = core::CoroutineController::StartCoroutine(PartsTick(), "PartsTick");
}

// Only displays the time left; the counting down is not done here. It has no end of its own and
// runs until SetPartSlots stops it. Waiting comes first in the loop, so skipping a round without a
// car still yields.
pe::Routine GarageMenu::PartsTick() {
  while (true) {
    co_await pe::WaitForSecondsRealtime{1.0f};
    if (!_currentCar) continue;
    for (int i = 0; i < std::min<int>(static_cast<int>(_partSlots.size()), CarData::kSlots); ++i) {
      const int left = _currentCar->partInstallTimeLeft[i];
      // A finished part has no time to show, so its labels keep their last text.
      if (left == 0 || !_partSlots[i]) continue;
      SetText(_partSlots[i]->timerText, services::CountdownText(left));
      SetText(_partSlots[i]->speedUpPriceText, std::to_string(SpeedUpPrice(left)));
    }
  }
}

// Works like PartsTick for the whole car, but also writes times that have reached 0. UpdateUi
// stops it.
pe::Routine GarageMenu::CarTick() {
  while (true) {
    co_await pe::WaitForSecondsRealtime{1.0f};
    if (!_currentCar) continue;
    SetText(_partInstallingTimeText, services::CountdownText(_currentCar->materialTime));
    SetText(_upgradeTimeText, services::CountdownText(_currentCar->upgradeTime));
    SetText(_speedUpPriceText, std::to_string(SpeedUpPrice(_currentCar->upgradeTime)));
  }
}

void GarageMenu::OnGarageOpenSelect() {
  // Emptied before the car is selected, because SetPartSlots reads this bar to decide whether the
  // parts are full.
  if (_partsProgressor) _partsProgressor->InstantSetValue(0);
  auto* game = core::GameController::Instance();
  auto selected = game ? game->GetSelectedCarData() : nullptr;
  if (!selected) return;
  OnCarSelected(selected->id);
  // Selection comes first because the scroll distance uses the height of _currentItem. sortId is
  // passed, not the id, since the grid is ordered by it.
  ScrollToCar(selected->sortId);
}

void GarageMenu::OpenPaintPopup() {
  if (!_currentCar) return;
  if (auto* common = core::CommonController::Instance())
    common->ShowPopup<ui::popups::IPopupCarPaintService>({_currentCar});
}

// Hides the install effects so they are not still showing when the tab opens again, then returns
// the frame to the game's selected car.
void GarageMenu::OnMaterialTabClosed() {
  for (auto& anim : _partInstallAnims)
    if (anim) anim->SetActive(false);
  auto* game = core::GameController::Instance();
  if (auto selected = game ? game->GetSelectedCarData() : nullptr) SetSelectedFrame(selected->id);
}

void GarageMenu::ScrollToCar(int carInd) {
  if (!carItemRootScroll) return;
  const float h = _currentItem ? pu::RectTransform::Of(_currentItem->GetGameObject())->SizeDelta().y : 0.0f;
  // Three tiles to a row, so index 7 is in row 2. With a start of 0, tile height 200 and spacing
  // 10, the target is 200 + 20 - 40 = 180.
  const int r = carInd / 3;
  const float y0 = _scrollStartPosY;
  float target = y0 + h * static_cast<float>(r - 1) + gridSpacing * static_cast<float>(r) - 40.0f;
  const float upper = carItemRootScroll->SizeDelta().y - y0;
  // Row 0 works out above the start and is held at it. The inner maximum does the same for a grid
  // so short that its upper limit falls below the start.
  target = std::max(y0, std::min(target, std::max(y0, upper)));
  // The tween may outlast the grid, so both functions check the reference before using it.
  pe::WeakRef<pu::RectTransform> rect = carItemRootScroll;
  pu::Tweens::To([rect] { return rect ? rect->AnchoredPosition().y : 0.0f; },
                 [rect](float y) {
                   if (rect) rect->SetAnchoredY(y);
                 },
                 target, 0.5f)
      .SetTarget(rect.Get());
}

// Paints the model's first child as the body and then recolours the car's tile. The tile step runs
// even when no model is loaded.
void GarageMenu::SetCarColor(const std::shared_ptr<CarData>& car, int colorInd) {
  if (!car) return;
  if (_carObject && _carObject->GetTransform()->ChildCount() > 0) {
    pe::Transform* body = _carObject->GetTransform()->GetChild(0);
    auto paint = [](pe::Transform* t, const std::string& texture, float x) {
      auto* p = t->GetGameObject()->GetComponent<CarBodyPaint>();
      // The paint component is added once and then updated, so repainting does not pile up
      // components.
      if (!p) p = t->GetGameObject()->AddComponent<CarBodyPaint>();
      p->texture = texture;
      p->offsetX = x;
    };
    if (car->state == CarState::NotAvailable) {
      paint(body, "closed", 0);
    } else if (std::optional<services::CarColor> color = services::CarPaintStorageSO::GetColor(colorInd)) {
      // The colour is a place along a shared texture strip, given as a fraction: offset 128 on a
      // strip of 512 would be 0.25. The cast keeps the fraction from being cut to a whole number.
      const float x = static_cast<float>(color->CarMatOffset) / services::CarColor::kTextureStrip;
      paint(body, "pixeled", x);
      // Doors are separate children in pairs, at 0 and 1 and at 2 and 3. A pair is painted only if
      // both exist and the first has "door" in its name, so bodies with other children there are
      // left alone.
      auto doors = [&](int first) {
        if (body->ChildCount() > first + 1 &&
            body->GetChild(first)->GetGameObject()->Name().find("door") != std::string::npos) {
          paint(body->GetChild(first), "pixeled", x);
          paint(body->GetChild(first + 1), "pixeled", x);
        }
      };
      doors(0);
      doors(2);
    } else {
      // An unknown colour still gets the normal texture, at the start of the strip.
      paint(body, "pixeled", 0);
    }
  }
  if (CarGarageItem* item = ItemOf(car->id)) item->RecolorIcon(colorInd);
}

// The index is a position in the tile list, not a car id: sorted order for the first tiles, then
// order of arrival. A destroyed tile is treated like an index out of range.
void GarageMenu::RecolorIcon(int index, int colorInd) {
  if (index < 0 || index >= static_cast<int>(_itemsList.size()) || !_itemsList[index]) {
    pe::Log::Warning(std::string(kTag) + "no tile at " + std::to_string(index));
    return;
  }
  _itemsList[index]->RecolorIcon(colorInd);
}

}  // namespace ui::menus
