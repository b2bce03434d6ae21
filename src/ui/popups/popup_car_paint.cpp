/*
 * Runs the paint popup. The view tracks which colour cell is selected and which is saved; the
 * service connects the cells and the save button to the garage and the paint service. ReadArgs
 * stores the car, then SetPopup fills the cells from the palette and installs the handlers. A tap
 * recolours the car in the garage at once, but the colour goes to the paint service only through
 * the save button.
 */
#include "ui/popups/popup_car_paint.h"

#include "platform/engine/log.h"
#include "platform/ui/popup.h"
#include "services/main_scene_menu.h"
#include "ui/popups/popup_args.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;
using ui::menus::UiColorItem;

void PopupCarPaint::Init(const std::vector<services::CarPaintColor>& carPaints, int selectedColor, int openedGroup) {
  if (carPaints.size() > colorItems.size())
    pe::Log::Error("PaintPopup has " + std::to_string(colorItems.size()) + " cells for " +
                   std::to_string(carPaints.size()) + " colours; the rest are left out");
  // Colour i goes to cell i up to the shorter list: 12 colours on 10 cells fill 10, while 8
  // colours leave the last two cells untouched.
  for (std::size_t i = 0; i < carPaints.size() && i < colorItems.size(); ++i) {
    UiColorItem* cell = colorItems[i].Get();
    if (!cell) continue;
    cell->Init(carPaints[i], selectedColor, openedGroup);
    if (carPaints[i].colorInd == selectedColor) _selectedItem = pe::WeakRef<UiColorItem>(cell);
  }
}

void PopupCarPaint::OnItemSelect(UiColorItem* item) {
  if (!item || item == _selectedItem.Get()) return;
  if (_selectedItem.IsAlive()) _selectedItem->SetSelected(false);
  item->SetSelected(true);
  _selectedItem = pe::WeakRef<UiColorItem>(item);
}

void PopupCarPaint::OnSaveClick() {
  if (_savedItem.Get() == _selectedItem.Get()) return;
  if (_savedItem.IsAlive()) _savedItem->SetSaved(false);
  if (_selectedItem.IsAlive()) _selectedItem->SetSaved(true);
  _savedItem = _selectedItem;
  if (auto* popup = GetGameObject()->GetComponent<pu::Popup>()) popup->Hide();
}

void PopupCarPaintService::ReadArgs(const PopupArgs& args) {
  // An empty slot gives a null car; an absent one makes RecordArg throw.
  _currentCar = RecordArg<std::shared_ptr<ui::menus::CarData>>(args, 0).value_or(nullptr);
}

void PopupCarPaintService::SetPopup(pu::Popup& popup) {
  PopupCarPaint* view = View<PopupCarPaint>();
  if (!view || !_carPaintService) return;
  const int current = _currentCar ? _currentCar->currentColorId : -1;
  view->Init(_carPaintService->CarPaints(), current, 0);
  // A tap beside the panel closes it without a save.
  HideOnOverlayAfterShow(popup);
  for (auto& ref : view->colorItems) {
    UiColorItem* cell = ref.Get();
    if (!cell || !cell->button.IsAlive()) continue;
    // Weak references, because the handler may be called after the cell or the view is gone.
    pe::WeakRef<UiColorItem> item(cell);
    pe::WeakRef<PopupCarPaint> v(view);
    cell->button->OnClick.Action = [this, item, v] {
      if (!item.IsAlive() || !v.IsAlive()) return;
      const int colorInd = item->carColor.colorInd;
      auto* menu = services::IMainSceneMenu::Current();
      if (auto* garage = menu ? menu->GarageMenu() : nullptr) {
        // sortId counts from 1 and the icons from 0: the car with sortId 3 has icon 2.
        if (_currentCar) garage->RecolorIcon(_currentCar->sortId - 1, colorInd);
        garage->SetCarColor(_currentCar, colorInd);
      }
      v->OnItemSelect(item.Get());
    };
  }
  if (view->saveButton.IsAlive()) {
    pe::WeakRef<PopupCarPaint> v(view);
    view->saveButton->OnClick.Action = [this, v] {
      if (!v.IsAlive() || !v->_selectedItem.IsAlive()) return;
      // A locked colour can be previewed but not kept.
      if (!v->_selectedItem->carColor.available) {
        pe::Log::Info("PaintPopup: colour " + std::to_string(v->_selectedItem->carColor.colorInd) + " is locked");
        return;
      }
      // The colour belongs to the car the picker shows, framed in the garage or not.
      const int colorInd = v->_selectedItem->carColor.colorInd;
      // A known car is saved by its id; without one, the call leaves the choice of car to the
      // paint service.
      if (_currentCar)
        _carPaintService->SaveCarColor(_currentCar->id, colorInd);
      else
        _carPaintService->SaveSelectedCarColor(colorInd);
      // Comes after the colour is stored, as it moves the saved mark and hides the popup.
      v->OnSaveClick();
    };
  }
}

}  // namespace ui::popups
