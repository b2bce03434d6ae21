#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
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
      auto* cellGo = Node("Color" + std::to_string(i), panel, {140, 140},
                          {-375.0f + 150.0f * (i % kColumns), 300.0f - 150.0f * (i / kColumns)});
      auto* cell = cellGo->AddComponent<ui::menus::UiColorItem>();
      cell->colorIcons.push_back(Ref(cellGo->AddComponent<pu::Image>()));
      cell->button = Ref(cellGo->AddComponent<pu::UIButton>());
      cell->avaliable = Ref(Node("Available", cellGo, {140, 140}));
      cell->unavaliable = Ref(Node("Locked", cellGo, {140, 140}));
      cell->unlockAnim = Ref(HiddenNode("UnlockAnim", cellGo, {140, 140}));
      cell->selected = Ref(Node("Selected", cellGo, {150, 150}));
      cell->saved = Ref(Node("Saved", cellGo, {40, 40}, {50, 50}));
      v->colorItems.push_back(Ref(cell));
    }
    v->saveButton = Ref(PopupButton("SaveButton", panel, {0, -350}));
  });
}

}  // namespace ui::popups::layouts
