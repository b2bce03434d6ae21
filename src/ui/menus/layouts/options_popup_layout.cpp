/*
 * Registers the options popup together with the builder that lays out its four switches and two
 * buttons. The nodes are made only inside that builder, which hands them to a UiOptionsPopup on
 * the panel. No switch state or click handler is set here.
 */
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "platform/ui/toggle.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/profile.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterOptionsPopup() {
  if (pu::PopupDatabase::Contains(UiProfileBehaviour::OPTIONS)) return;
  pu::PopupDatabase::Register(UiProfileBehaviour::OPTIONS, [](pe::GameObject& root) {
    // The root has to carry a Popup before the builder runs, as the panel goes into its container.
    pe::GameObject* panel = Picture("OptionsPanel", root.GetComponent<pu::Popup>()->Container(), {860, 1000})->GetGameObject();
    Term("OptionsTitle", panel, {700, 90}, {0, 420}, "MENU_OPTIONS");
    auto* content = panel->AddComponent<UiOptionsPopup>();
    // One row a switch: its name on the left, the switch on the right.
    auto row = [&](const std::string& name, const char* key, float y) {
      Term(name + "Label", panel, {520, 90}, {-130, y}, key);
      return pe::WeakRef<pu::Toggle>(Picture(name + "Toggle", panel, {160, 90}, {300, y})->GetGameObject()->AddComponent<pu::Toggle>());
    };
    // The rows step down by 120, from 280 to -80. A fifth at -200 would run into the terms button,
    // which reaches from -175 to -285.
    content->musicToggle = row("Music", "OPTIONS_MUSIC", 280);
    content->soundToggle = row("Sound", "OPTIONS_SOUND", 160);
    content->gpgToggle = row("GameServices", "OPTIONS_GAME_SERVICES", 40);
    content->socialToggle = row("Social", "OPTIONS_SOCIAL", -80);
    auto button = [&](const char* name, const char* key, float y) {
      pu::UIButton* b = Button(name, panel, {420, 110}, {0, y});
      Term("Label", b, {400, 90}, {0, 0}, key);
      return pe::WeakRef<pu::UIButton>(b);
    };
    content->policyBt = button("TermsButton", "OPTIONS_TERMS", -230);
    content->saveBt = button("SaveOptions", "OPTIONS_SAVE", -380);
  });
}

}  // namespace ui::menus::layouts
