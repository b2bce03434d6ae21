/*
 * Builds the parts that popup layouts share: the container's rect, a background picture, text
 * lines and buttons of one fixed size. Panel hangs its picture under the rect Content returns. The
 * captioned button is the plain one plus a child named "Label", and ButtonLine later finds the
 * caption by that name.
 */
#include "platform/engine/transform.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/menus/layouts/menu_layouts.h"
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

pu::UIButton* PopupButton(const char* name, pu::layout::Parent parent, pe::Vector2 at, const char* term) {
  pu::UIButton* button = PopupButton(name, parent, at);
  ui::menus::layouts::Term("Label", button, {kButtonSize.x - 20, kButtonSize.y - 20}, {0, 0}, term);
  return button;
}

pu::Label* ButtonLine(const char* name, pu::UIButton* button, bool belowCaption) {
  if (!belowCaption) return pu::layout::Text(name, button, {kButtonSize.x - 20, kButtonSize.y - 20});
  // The caption moves up to make room.
  const pe::Vector2 half{kButtonSize.x - 20, kButtonSize.y / 2 - 4};
  // A button made without a term has no "Label"; nothing moves then, and the new line still goes
  // to the lower half. The halves centre on plus and minus a quarter of the height: a height of
  // 120 gives +30 and -30, each 56 high.
  if (pe::Transform* caption = button->GetTransform()->Find("Label")) {
    auto* rect = pu::RectTransform::Of(caption->GetGameObject());
    rect->SetSizeDelta(half);
    rect->SetAnchoredPosition({0, kButtonSize.y / 4});
  }
  return pu::layout::Text(name, button, half, {0, -kButtonSize.y / 4});
}

}  // namespace ui::popups::layouts
