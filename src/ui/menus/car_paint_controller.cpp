/*
 * Lets the player repaint garage cars and keeps one colour per car. The controller loads the
 * stored pairs once the tables are ready, then builds the palette list with its availability flags
 * when the player's attributes are there too. OpenPaint fills the popup from that list; a click on
 * a cell previews its colour on the model, and saving writes the pair and hides the popup. Each
 * finished hide repaints the car from the stored pairs, so an unsaved preview is undone and a
 * saved colour stays.
 */
#include "ui/menus/car_paint_controller.h"

#include <algorithm>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"
#include "platform/ui/image.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "services/car_paint_service.h"
#include "ui/menus/car_garage.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/ui_car_garage.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;

namespace {
constexpr const char* kTag = "<color=cyan>[CarPaintController]: </color>";

// Starts at the object itself and climbs, so the nearest enclosing popup wins; null if there is
// none.
pu::Popup* PopupOf(pe::GameObject* go) {
  for (pe::Transform* t = go ? go->GetTransform() : nullptr; t; t = t->Parent())
    if (auto* popup = t->GetGameObject()->GetComponent<pu::Popup>()) return popup;
  return nullptr;
}
}  // namespace

// ---- the popup

void UiCarPaintPopup::Init(const std::vector<services::CarPaintColor>& carPaints, int selectedColor,
                           CarPaintController* controller, int defaultColor, int openedGroup) {
  carPaintController = controller;
  // Minus one means no colour is known for the car, so its table colour is marked instead.
  if (selectedColor == -1) selectedColor = defaultColor;
  if (!colorItemsRoot) return;
  constexpr int kColumns = 6;
  for (std::size_t i = 0; i < carPaints.size(); ++i) {
    // Cells left from an earlier opening are reused, and only missing ones are created. Six go in
    // a row, 150 apart: cell 7 is column 1 of row 1, at x = -225 and y = 150.
    if (static_cast<std::size_t>(colorItemsRoot->ChildCount()) <= i) {
      pe::GameObject* go = pu::CreateNode("Color" + std::to_string(i), pu::RectTransform::Of(colorItemsRoot->GetGameObject()),
                                          {140, 140});
      layouts::BuildColorCell(*go);
      pu::RectTransform::Of(go)->SetAnchoredPosition(
          {-375.0f + 150.0f * static_cast<float>(i % kColumns), 300.0f - 150.0f * static_cast<float>(i / kColumns)});
    }
    auto* cell = colorItemsRoot->GetChild(static_cast<int>(i))->GetGameObject()->GetComponent<UiColorItem>();
    if (!cell) continue;
    cell->Init(carPaints[i], selectedColor, openedGroup);
    if (carPaints[i].colorInd == selectedColor) {
      selectedItem = cell;
      savedItem = cell;
    }
    if (cell->button) {
      Ref<UiColorItem> item(cell);
      Ref<UiCarPaintPopup> self(this);
      // Assigned rather than added, so filling the popup again replaces the old handler. The weak
      // references make a late click do nothing once the cell or popup is gone.
      cell->button->OnClick.Action = [item, self] {
        if (!item || !self) return;
        if (self->carPaintController) self->carPaintController->PreviewColor(item->carColor);
        self->OnItemSelect(item.Get());
      };
    }
  }
  if (saveButton) {
    Ref<UiCarPaintPopup> self(this);
    saveButton->OnClick.Action = [self] {
      if (self) self->OnSaveClick();
    };
  }
  if (pu::Popup* popup = PopupOf(GetGameObject())) {
    Ref<UiCarPaintPopup> self(this);
    // Runs after any hide, whether by saving or by dismissal, and so is the one place where a
    // preview is undone.
    popup->OnHideFinished = [self] {
      if (self) self->OnPopupClosed();
    };
    pe::WeakRef<pu::Popup> p(popup);
    // Clicking outside closes the popup only once it has fully appeared.
    popup->OnShowFinished = [p] {
      if (p) p->HideOnClickOverlay = true;
    };
  }
}

void UiCarPaintPopup::OnItemSelect(UiColorItem* item) {
  if (!item || item == selectedItem.Get()) return;
  if (selectedItem) selectedItem->SetSelected(false);
  item->SetSelected(true);
  selectedItem = item;
}

void UiCarPaintPopup::Show() {
  if (pu::Popup* popup = PopupOf(GetGameObject())) popup->Show();
}

void UiCarPaintPopup::Hide() {
  if (pu::Popup* popup = PopupOf(GetGameObject())) popup->Hide();
}

void UiCarPaintPopup::OnSaveClick() {
  if (!selectedItem) return;
  // A locked colour can be previewed but not kept.
  if (!selectedItem->carColor.available) {
    pe::Log::Info(std::string(kTag) + "colour " + std::to_string(selectedItem->carColor.colorInd) + " is locked");
    return;
  }
  // The colour must be stored before Hide, because the finished hide repaints the car from the
  // stored pairs and would otherwise bring back the old colour.
  if (carPaintController) carPaintController->SaveColor(selectedItem->carColor.colorInd);
  if (savedItem && savedItem != selectedItem) savedItem->SetSaved(false);
  selectedItem->SetSaved(true);
  savedItem = selectedItem;
  Hide();
}

void UiCarPaintPopup::OnPopupClosed() {
  if (carPaintController) carPaintController->RevertPaint();
}

// ---- the controller

void CarPaintController::Start() {
  if (!carGarage) carGarage = GetComponent<CarGarage>();
  subscriptions_ += EventController::Listen<&CarPaintController::OnUpdateUserInfo>(EventMessage::OnUpdateUserInfo, this);
  StartCoroutine(Init());
}

void CarPaintController::OnDisable() {
  subscriptions_.Clear();
}

pe::Routine CarPaintController::Init() {
  co_await pe::WaitUntil([this] { return Context().TablesLoaded(); });
  const std::string stored = pe::SettingsStore::Current().GetString(kSettingsKey, "");
  std::optional<std::vector<services::CarPaintPair>> pairs;
  if (!stored.empty()) {
    pairs = services::CarPaintService::FromJson(stored);
    if (!pairs) pe::Log::Error(std::string(kTag) + "the stored paint document is unreadable; begun again");
  }
  if (pairs) {
    carPaintPairs = std::move(*pairs);
  } else {
    // Reached both when nothing was stored and when the text could not be read; either way an
    // empty document is written at once.
    carPaintPairs.clear();
    Write();
  }
  // The attributes may arrive later than the tables; in that case OnUpdateUserInfo does the build.
  if (Context().HasAttrs()) Build();
}

void CarPaintController::OnUpdateUserInfo() {
  if (built || !Context().TablesLoaded() || !Context().HasAttrs()) return;
  Build();
}

void CarPaintController::Build() {
  paintAvailabilityList.clear();
  std::vector<ExperienceRow> rows = Context().ExperienceRows();
  const int count = static_cast<int>(rows.size());
  for (int k = 0; k < count - 1; ++k)  // the last row is not read
    if (rows[k].rewardType == "carColor") paintAvailabilityList.push_back({rows[k].reward1ID, rows[k].id});
  std::stable_sort(paintAvailabilityList.begin(), paintAvailabilityList.end(),
                   [](const auto& a, const auto& b) { return a.openLevel < b.openLevel; });

  carPaints.clear();
  if (const services::CarPaintStorageSO* storage = services::CarPaintStorageSO::Instance()) {
    const auto& colors = storage->Colors();
    // A colour's number is its place in the palette, and the stored pairs keep that number, so
    // reordering the palette would change the paint of saved cars.
    for (std::size_t i = 0; i < colors.size(); ++i)
      carPaints.push_back({false, colors[i], static_cast<int>(i), colors[i].GroupID});
  }
  const int level = Context().PlayerLevel();
  // Group 0 is open at any level. With groups 1, 2, 3 opening at levels 2, 4, 8, a player at level
  // 5 has groups 0, 1 and 2.
  std::vector<int> open = {0};
  // Written as i + 1 < size because size - 1 would wrap round on an empty list.
  for (std::size_t i = 0; i + 1 < paintAvailabilityList.size(); ++i)
    if (paintAvailabilityList[i].openLevel <= level) open.push_back(paintAvailabilityList[i].groupId);
  for (auto& paint : carPaints)
    if (std::find(open.begin(), open.end(), paint.groupInd) != open.end()) paint.available = true;
  built = true;
}

void CarPaintController::ShowGarageButtons(bool on) {
  if (carGarage && carGarage->uiCarGarage) carGarage->uiCarGarage->SetButtons(on);
}

void CarPaintController::OpenPaint() {
  if (!carGarage) return;
  Car* car = carGarage->GetCarByName(carGarage->SelectedCarName);
  if (!car) {
    pe::Log::Warning(std::string(kTag) + "no car shown to paint");
    return;
  }
  if (popup_) {
    pu::Popup* open = PopupOf(popup_->GetGameObject());
    if (open && !open->IsHidden()) return;  // already open
  }
  pu::Popup* popup = pu::Popup::GetPopup(kPopupName);
  auto* view = popup ? popup->GetGameObject()->GetComponentInChildren<UiCarPaintPopup>(true) : nullptr;
  if (!view) return;
  // Hidden only after the view is found, since it is the popup's saving or closing that brings the
  // buttons back.
  ShowGarageButtons(false);
  popup_ = view;
  view->Init(carPaints, GetColorPairByCarName(car->stringId), this, car->color, openedGroup);
  view->Show();
  // The newly opened group is handed to the cells for this one opening, then forgotten.
  openedGroup = 0;
  if (newPaintWarning) newPaintWarning->SetActive(false);
}

void CarPaintController::PreviewColor(const services::CarPaintColor& color) {
  // The colour picked is the one a save keeps, so the preview shows that very colour.
  if (carGarage) carGarage->PaintCarByColorId(color.colorInd);
}

void CarPaintController::SaveColor(int colorInd) {
  ShowGarageButtons(true);
  if (!carGarage) return;
  const int carId = carGarage->SelectedCarId;
  // Each car keeps its own paint.
  auto it = std::find_if(carPaintPairs.begin(), carPaintPairs.end(),
                         [carId](const services::CarPaintPair& p) { return p.carId == carId; });
  if (it == carPaintPairs.end())
    carPaintPairs.push_back({carId, colorInd});
  else
    it->colorId = colorInd;
  // The pair has to be updated first, because RecolorIcon asks this controller for the car's
  // colour.
  carGarage->RecolorIcon();
  Write();
}

void CarPaintController::RevertPaint() {
  ShowGarageButtons(true);
  if (carGarage) carGarage->PaintCarByColorId(GetColorPairByCarName(carGarage->SelectedCarName));
}

void CarPaintController::OnPaintOpened() {
  if (newPaintWarning) newPaintWarning->SetActive(true);
}

// The pointer leads into carPaints and is no longer valid after Build refills the list.
const services::CarPaintColor* CarPaintController::GetColorById(int id) const {
  for (const auto& paint : carPaints)
    if (paint.colorInd == id) return &paint;
  return carPaints.empty() ? nullptr : &carPaints.front();
}

// Minus one means the car was not found. A stored pair whose colour is -1 counts as none, so the
// car falls back to its table colour.
int CarPaintController::GetColorPairByCarName(const std::string& stringId) {
  Car* car = carGarage ? carGarage->GetCarByName(stringId) : nullptr;
  if (!car) return -1;
  for (const auto& pair : carPaintPairs)
    if (pair.carId == car->ind && pair.colorId != -1) return pair.colorId;
  return car->color;
}

// Writes the whole list each time, replacing the previous document.
void CarPaintController::Write() {
  auto& store = pe::SettingsStore::Current();
  store.SetString(kSettingsKey, services::CarPaintService::ToJson(carPaintPairs));
  store.Save();
}

}  // namespace ui::menus
