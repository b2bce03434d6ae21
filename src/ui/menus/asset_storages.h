#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/resources.h"
#include "platform/engine/sprite.h"

namespace ui::menus {

// Material icon sprites, indexed by the first number of a material string
// id; loaded from the resources under "MaterialsIconsStorage".
class MaterialsIconsStorageSO {
 public:
  std::vector<platform::engine::SpritePtr> MaterialIcons;

  static constexpr const char* kResourcePath = "MaterialsIconsStorage";
  static MaterialsIconsStorageSO* Instance() {
    return platform::engine::Resources::Load<MaterialsIconsStorageSO>(kResourcePath);
  }
  // Entry `index`, or nullopt (logged) when the index is outside the list.
  static std::optional<platform::engine::SpritePtr> Icon(int index);
};

// Grade colours, indexed by grade - 1; loaded from "GradeColorStorage".
class GradeColorStorageSO {
 public:
  std::vector<platform::engine::Color> Colors;

  static constexpr const char* kResourcePath = "GradeColorStorage";
  static GradeColorStorageSO* Instance() {
    return platform::engine::Resources::Load<GradeColorStorageSO>(kResourcePath);
  }
  // The colour of a grade (from 1), or nullopt (logged) when there is none.
  static std::optional<platform::engine::Color> GradeColor(int grade);
};

}  // namespace ui::menus
