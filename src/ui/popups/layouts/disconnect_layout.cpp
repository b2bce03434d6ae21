#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/popups/disconnect_popup_caster.h"
#include "ui/popups/layouts/popup_layouts.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

// The caster fills the labels in order: title, note, button.
void DisconnectPopupCaster::RegisterTemplate() {
  pu::PopupDatabase::Register(kTemplateName, [](pe::GameObject& root) {
    pu::RectTransform* panel = layouts::Panel(root, {800, 600});
    Text("Title", panel, {700, 100}, {0, 220});
    Text("Note", panel, {700, 250});
    pe::GameObject* button = Picture("Button", panel, {400, 140}, {0, -200})->GetGameObject();
    Text("Text", button, {380, 120});  // the caster writes the button's words
    // The popup closes itself when its button is pressed.
    pe::WeakRef<pu::Popup> self(root.GetComponent<pu::Popup>());
    button->AddComponent<pu::Button>()->onClick.AddListener([self] {
      if (self.IsAlive()) self->Hide();
    });
  });
}

}  // namespace ui::popups
