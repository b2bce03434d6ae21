/*
 * Registers the paint choice popup and builds the single colour cells. The popup comes with a save
 * button and an empty node for the colours; its view gets that node as the root for colour items.
 * BuildColorCell works on any object it is given and does not depend on the popup.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/popup.h"
#include "ui/menus/car_paint_controller.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/ui_color_item.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterPaintPopup() {
  if (pu::PopupDatabase::Contains(CarPaintController::kPopupName)) return;
  pu::PopupDatabase::Register(CarPaintController::kPopupName, [](pe::GameObject& root) {
    pe::GameObject* panel = Picture("PaintPanel", root.GetComponent<pu::Popup>()->Container(), {1000, 900})->GetGameObject();
    // The view sits on the popup's root, not on the panel as in the options popup, so look for it
    // there.
    auto* view = root.AddComponent<UiCarPaintPopup>();
    view->colorItemsRoot = Node("Colors", panel, {960, 700}, {0, 60})->GetTransform();
    view->saveButton = Button("PaintSaveButton", panel, {300, 110}, {0, -360});
  });
}

void BuildColorCell(pe::GameObject& root) {
  pu::EnsureRect(&root)->SetSizeDelta({140, 140});
  auto* cell = root.AddComponent<UiColorItem>();
  cell->colorIcons.emplace_back(root.AddComponent<pu::Image>());
  cell->button = root.AddComponent<pu::UIButton>();
  cell->avaliable = Node("Available", &root, {140, 140});
  cell->unavaliable = Node("Locked", &root, {140, 140});
  cell->unlockAnim = HiddenNode("UnlockAnim", &root, {140, 140});
  // Ten units larger than the cell, so the mark stands out by 5 on each side.
  cell->selected = Node("Selected", &root, {150, 150});
  cell->saved = Node("Saved", &root, {40, 40}, {50, 50});
}

}  // namespace ui::menus::layouts
