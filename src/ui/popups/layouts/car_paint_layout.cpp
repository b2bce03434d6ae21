/*
 * Registers the builder of the car paint popup: a grid of colour cells above a save button, with
 * references to both kept in a PopupCarPaint on the root. The cells go into colorItems in grid
 * order, row by row from the top left, so an index there also gives the place on screen.
 */
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/ui_color_item.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_car_paint.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterCarPaint() {
  pu::PopupDatabase::Register(PopupCarPaintService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {1000, 900});
    auto* v = root.AddComponent<PopupCarPaint>();
    constexpr int kCells = 24, kColumns = 6;
    for (int i = 0; i < kCells; ++i) {
      // Steps of 150 leave a gap of 10 between cells of 140. Cell 7 is in column 1 of row 1, at
      // (-225, 150), and the last, cell 23, is at (375, -150).
      auto* cellGo = Node("Color" + std::to_string(i), panel, {140, 140},
                          {-375.0f + 150.0f * (i % kColumns), 300.0f - 150.0f * (i / kColumns)});
      ui::menus::layouts::BuildColorCell(*cellGo);
      auto* cell = cellGo->GetComponent<ui::menus::UiColorItem>();
      v->colorItems.push_back(Ref(cell));
    }
    v->saveButton = Ref(PopupButton("SaveButton", panel, {0, -350}, "OPTIONS_SAVE"));
  });
}

}  // namespace ui::popups::layouts
