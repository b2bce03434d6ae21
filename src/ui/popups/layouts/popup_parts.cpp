#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/popups/layouts/popup_layouts.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;

pu::RectTransform* Content(pe::GameObject& root) {
  return pu::RectTransform::Of(root.GetComponent<pu::Popup>()->Container());
}

pu::RectTransform* Panel(pe::GameObject& root, pe::Vector2 size, pe::Vector2 at) {
  return pu::RectTransform::Of(pu::layout::Picture("Panel", Content(root), size, at));
}

pu::Label* Line(const char* name, pu::layout::Parent parent, pe::Vector2 at) {
  return pu::layout::Text(name, parent, kLineSize, at);
}

pu::UIButton* PopupButton(const char* name, pu::layout::Parent parent, pe::Vector2 at) {
  return pu::layout::Button(name, parent, kButtonSize, at);
}

}  // namespace ui::popups::layouts
