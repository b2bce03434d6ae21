/*
 * Registers the builder of the no-space popup: title, body and one button, referenced by a
 * PopupNoSpace on the root.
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

void RegisterNoSpace() {
  pu::PopupDatabase::Register(PopupNoSpaceService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {800, 600});
    auto* v = root.AddComponent<PopupNoSpace>();
    v->titleText = Ref(Line("Title", panel, {0, 200}));
    v->bodyText = Ref(Line("Body", panel, {0, 50}));
    // Created without a term, because its caption is the separate label below, which the view can
    // change through buttonText.
    v->retryButton = Ref(PopupButton("RetryButton", panel, {0, -180}));
    v->buttonText = Ref(ButtonLine("Label", v->retryButton.Get(), false));
  });
}

}  // namespace ui::popups::layouts
