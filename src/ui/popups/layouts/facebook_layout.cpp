/*
 * Registers one login layout under two popup names, so both open the same panel with a login
 * button, held by a PopupFacebook on the root. A change to the builder therefore affects both
 * names.
 */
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

void RegisterFacebook() {
  for (const char* name : {"FacebookPopup", "FacebookPopup2"})
    pu::PopupDatabase::Register(name, [](pe::GameObject& root) {
      pu::RectTransform* panel = Panel(root, {800, 600});
      root.AddComponent<PopupFacebook>()->loginBt = Ref(PopupButton("LoginButton", panel, {0, -150}, "MENU_LOGIN_FACEBOOK"));
    });
}

}  // namespace ui::popups::layouts
