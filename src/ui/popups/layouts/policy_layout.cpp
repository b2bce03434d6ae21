/*
 * Registers the builder of the policy popup, with an OK button and a terms button referenced by a
 * PopupPolicy on the root.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_consent.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterPolicy() {
  pu::PopupDatabase::Register(PopupPolicyService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {800, 800});
    auto* v = root.AddComponent<PopupPolicy>();
    v->okButton = Ref(PopupButton("OkButton", panel, {0, -250}, "BTN_OK"));
    // The terms button is put together by hand from a picture, a label and a button component, at
    // its own size of 440 by 100. The label is 20 smaller each way to stay inside it.
    pe::GameObject* terms = Picture("TermsButton", panel, {440, 100}, {0, 0})->GetGameObject();
    ui::menus::layouts::Term("Label", terms, {420, 80}, {0, 0}, "OPTIONS_TERMS");
    v->termsButton = Ref(terms->AddComponent<pu::Button>());
  });
}

}  // namespace ui::popups::layouts
