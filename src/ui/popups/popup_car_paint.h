/*
 * Declares the paint popup's view and its service. The view holds weak references to the colour
 * cells and the save button and keeps track of the selection; the service keeps the current car
 * and the paint service, and fills the view when SetPopup runs.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interfaces/core/inject.h"
#include "interfaces/services/i_garage_service.h"
#include "interfaces/ui/popups/i_popup_car_paint_service.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/button.h"
#include "services/car_data.h"
#include "services/i_car_paint_service.h"
#include "ui/menus/ui_color_item.h"
#include "ui/popups/popup_service_base.h"

namespace ui::popups {

// One cell per palette colour; a tap previews, save stores it for the car.
class PopupCarPaint : public platform::engine::Component {
 public:
  // Position matters: Init gives palette entry i to cell i. Dead entries are skipped.
  std::vector<platform::engine::WeakRef<ui::menus::UiColorItem>> colorItems;
  // These differ while another colour is previewed; OnSaveClick copies the selected one over the
  // saved one.
  platform::engine::WeakRef<ui::menus::UiColorItem> _selectedItem, _savedItem;
  platform::engine::WeakRef<platform::ui::UIButton> saveButton;

  void Init(const std::vector<services::CarPaintColor>& carPaints, int selectedColor, int openedGroup);
  void OnItemSelect(ui::menus::UiColorItem* item);
  void OnSaveClick();
  void OnPopupClosed() {}
};

class PopupCarPaintService : public BasicPopupService<IPopupCarPaintService> {
 public:
  static constexpr const char* kPopupName = "PaintPopup";
  using Dependencies = core::Inject<services::ICarPaintService, services::IGarageService>;
  // The parameters follow the order of the services in Dependencies.
  PopupCarPaintService(std::shared_ptr<services::ICarPaintService> carPaintService,
                       std::shared_ptr<services::IGarageService>)
      : _carPaintService(std::move(carPaintService)) {}

  std::shared_ptr<services::ICarPaintService> _carPaintService;
  // Null when the popup was shown with an empty car slot.
  std::shared_ptr<ui::menus::CarData> _currentCar;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;
};

}  // namespace ui::popups
