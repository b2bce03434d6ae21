/*
 * Looks up icons and grade colours in shared assets by checked index. A missing asset counts as an
 * empty list, so one range test covers both cases.
 */
#include "ui/menus/asset_storages.h"

#include "platform/engine/log.h"

namespace ui::menus {

std::optional<platform::engine::SpritePtr> MaterialsIconsStorageSO::Icon(int index) {
  MaterialsIconsStorageSO* s = Instance();
  const std::size_t count = s ? s->MaterialIcons.size() : 0;
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    platform::engine::Log::Error("MaterialsIconsStorage has no icon " + std::to_string(index));
    return std::nullopt;
  }
  // The optional tells only that the entry exists; the sprite pointer inside it may still be null.
  return s->MaterialIcons[static_cast<std::size_t>(index)];
}

std::optional<platform::engine::Color> GradeColorStorageSO::GradeColor(int grade) {
  GradeColorStorageSO* s = Instance();
  const std::size_t count = s ? s->Colors.size() : 0;
  // Grades run from 1 to the number of colours. With five colours, grade 1 gives Colors[0] and
  // grade 5 Colors[4], while 0 and 6 give nullopt.
  if (grade < 1 || static_cast<std::size_t>(grade) > count) {
    platform::engine::Log::Error("GradeColorStorage has no colour for grade " + std::to_string(grade));
    return std::nullopt;
  }
  return s->Colors[static_cast<std::size_t>(grade - 1)];
}

}  // namespace ui::menus
