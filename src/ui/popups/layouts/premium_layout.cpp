/*
 * Registers one builder under two popup names, so both get the same panel, with an energy line and
 * a timer block held by a PopupPremium view.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_notices.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterPremium() {
  for (const char* name : {"PopupPremium", "PopupPremiumSlotInfo"})
    pu::PopupDatabase::Register(name, [](pe::GameObject& root) {
      pu::RectTransform* panel = Panel(root, {800, 700});
      auto* v = root.AddComponent<PopupPremium>();
      v->vipEnergy = Ref(Line("Energy", panel, {0, 200}));
      v->timerGO = Ref(Node("Timer", panel, {600, 100}, {0, -100}));
      // Parented to the timer node, so the text goes on and off with it.
      v->vipTimeRemaining = Ref(Line("TimeLeft", v->timerGO.Get()));
    });
}

}  // namespace ui::popups::layouts
