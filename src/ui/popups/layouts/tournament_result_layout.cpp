/*
 * Registers one builder under two tournament prize popup names; both get the same panel, with the
 * result line above the place line, held by a PopupTournamentResult view.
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

void RegisterTournamentResult() {
  // The builder is not given the name, so the two popups cannot differ here.
  for (const char* name : {"PopupTournamentPrize10", "PopupTournamentPrize100"})
    pu::PopupDatabase::Register(name, [](pe::GameObject& root) {
      pu::RectTransform* panel = Panel(root, {800, 700});
      auto* v = root.AddComponent<PopupTournamentResult>();
      v->resultText = Ref(Line("Result", panel, {0, 200}));
      v->placeText = Ref(Line("Place", panel, {0, 0}));
    });
}

}  // namespace ui::popups::layouts
