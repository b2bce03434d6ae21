/*
 * Registers the builder of the avatar popup and makes the cells for its list. Registering only
 * stores a callback under the popup's name; when run, it fills the popup's container and gives the
 * widget references to UiChangeAvatarPopupBehaviour. The list starts empty, and BuildAvatarCell
 * adds one cell per call to the list it is given.
 */
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/popup.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/profile.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterChangeAvatarPopup() {
  // Makes repeated calls harmless: the first registration stays in place.
  if (pu::PopupDatabase::Contains(UiProfileBehaviour::CHANGE_AVATAR)) return;
  pu::PopupDatabase::Register(UiProfileBehaviour::CHANGE_AVATAR, [](pe::GameObject& root) {
    pe::GameObject* panel = Picture("AvatarPanel", root.GetComponent<pu::Popup>()->Container(), {900, 700})->GetGameObject();
    auto* content = panel->AddComponent<UiChangeAvatarPopupBehaviour>();
    content->_avatarListParent = Node("AvatarList", panel, {860, 400});
    content->_saveButton = Button("SaveAvatar", panel, {280, 100}, {0, -280});
    Term("Label", content->_saveButton.Get(), {260, 80}, {0, 0}, "OPTIONS_SAVE");
    content->_note = Node("LoginNote", panel, {600, 60}, {0, -180});
  });
}

// Cells run five to a row, found by remainder and whole division: index 7 is column 2, row 1, at x
// = -330 + 330 = 0 and y = 120 - 170 = -50.
UiAvatarListItemView* BuildAvatarCell(pe::GameObject* list, int index) {
  pe::GameObject* go = Picture("Avatar" + std::to_string(index), list, {150, 150},
                               {-330.0f + 165.0f * static_cast<float>(index % 5),
                                120.0f - 170.0f * static_cast<float>(index / 5)})
                           ->GetGameObject();
  auto* cell = go->AddComponent<UiAvatarListItemView>();
  cell->_image = go->GetComponent<pu::Image>();
  cell->_button = go->AddComponent<pu::UIButton>();
  auto mark = [go](const char* name) { return pe::WeakRef<pe::GameObject>(HiddenNode(name, go, {40, 40})); };
  cell->_checkmark = mark("Check");
  cell->_unlockAnim = mark("Unlock");
  cell->_unavaliable = mark("Locked");
  return cell;
}

}  // namespace ui::menus::layouts
