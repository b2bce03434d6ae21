#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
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
    v->okButton = Ref(PopupButton("OkButton", panel, {0, -250}));
    v->termsButton = Ref(Picture("TermsButton", panel, {400, 100}, {0, 0})->GetGameObject()->AddComponent<pu::Button>());
  });
}

}  // namespace ui::popups::layouts
