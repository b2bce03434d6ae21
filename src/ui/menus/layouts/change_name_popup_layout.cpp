/*
 * Registers the builder of the rename popup, a panel with an input field above a save button,
 * which is put together when the stored callback runs.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/popup.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/profile.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterChangeNamePopup() {
  // A second call leaves the registered builder as it is.
  if (pu::PopupDatabase::Contains(UiProfileBehaviour::CHANGE_NAME)) return;
  pu::PopupDatabase::Register(UiProfileBehaviour::CHANGE_NAME, [](pe::GameObject& root) {
    pe::GameObject* panel = Picture("NamePanel", root.GetComponent<pu::Popup>()->Container(), {800, 400})->GetGameObject();
    Picture("NameInput", panel, {600, 100}, {0, 60})->GetGameObject()->AddComponent<pu::InputField>();
    // The inner call runs first, so the new button becomes the caption's parent.
    Term("Label", Button("SaveName", panel, {280, 100}, {0, -100}), {260, 80}, {0, 0}, "OPTIONS_SAVE");
  });
}

}  // namespace ui::menus::layouts
