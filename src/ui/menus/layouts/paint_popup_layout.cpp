#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/popup.h"
#include "ui/menus/car_paint_controller.h"
#include "ui/menus/layouts/menu_layouts.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterPaintPopup() {
  if (pu::PopupDatabase::Contains(CarPaintController::kPopupName)) return;
  pu::PopupDatabase::Register(CarPaintController::kPopupName, [](pe::GameObject& root) {
    pe::GameObject* panel = Picture("PaintPanel", root.GetComponent<pu::Popup>()->Container(), {1000, 900})->GetGameObject();
    auto* view = root.AddComponent<UiCarPaintPopup>();
    view->colorItemsRoot = Node("Colors", panel, {960, 700}, {0, 60})->GetTransform();
    view->saveButton = Button("PaintSaveButton", panel, {300, 110}, {0, -360});
  });
}

}  // namespace ui::menus::layouts
