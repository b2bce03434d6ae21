/*
 * Registers the builder of the confirmation popup, with a title, a body and two sets of buttons:
 * yes and no side by side, or a single OK in the middle. It starts in the yes and no form. Of the
 * three buttons, only the no button gets its action here.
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

void RegisterConfirmAction() {
  pu::PopupDatabase::Register(PopupConfirmActionService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {800, 700});
    auto* v = root.AddComponent<PopupConfirmAction>();
    v->titleText = Ref(Line("Title", panel, {0, 250}));
    v->bodyText = Ref(Line("Body", panel, {0, 50}));
    v->confirmButton = Ref(PopupButton("ConfirmButton", panel, {-200, -200}, "BTN_YES"));
    v->noBt = Ref(PopupButton("NoButton", panel, {200, -200}, "BTN_NO"));
    // The no button closes the popup, as its layout does.
    pe::WeakRef<pu::Popup> self(root.GetComponent<pu::Popup>());
    // The weak reference lets the handler do nothing if the popup is already gone.
    v->noBt->OnClick.Action = [self] {
      if (self.IsAlive()) self->Hide();
    };
    v->okBt = Ref(PopupButton("OkButton", panel, {0, -200}, "BTN_OK"));
    // OK lies between the other two and would overlap them, so it starts hidden.
    v->okBt->GetGameObject()->SetActive(false);
  });
}

}  // namespace ui::popups::layouts
