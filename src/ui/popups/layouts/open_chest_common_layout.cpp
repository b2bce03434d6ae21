/*
 * Registers the common chest opening popup, whose whole layout comes from RevealLayout, here
 * filled for PopupOpenChestCommon with nothing added.
 */
#include "platform/ui/popup.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/layouts/reveal_layout.h"
#include "ui/popups/popup_open_chest_common.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterOpenChestCommon() {
  pu::PopupDatabase::Register(PopupOpenChestCommonService::kPopupName,
                              [](pe::GameObject& root) { RevealLayout<PopupOpenChestCommon>(root); });
}

}  // namespace ui::popups::layouts
