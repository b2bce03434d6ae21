/*
 * Makes a text label whose wording comes from a term: the label is created without text, and a
 * LocalizedLabel on the same object receives the term.
 */
#include "platform/ui/label.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/localized_label.h"

namespace ui::menus::layouts {

platform::ui::Label* Term(std::string name, platform::ui::layout::Parent parent, platform::engine::Vector2 size,
                          platform::engine::Vector2 at, std::string term) {
  platform::ui::Label* label = platform::ui::layout::Text(std::move(name), parent, size, at);
  label->GetGameObject()->AddComponent<LocalizedLabel>()->term = std::move(term);
  return label;
}

}  // namespace ui::menus::layouts
