#pragma once

#include <string>
#include <vector>

#include "platform/engine/resources.h"
#include "platform/engine/sprite.h"

namespace ui::menus {

// The built-in avatar pictures, an asset registered under "AvatarCollection".
// Kept this low so that the race screens and the menu read the same asset.
struct AvatarCollection {
  static constexpr const char* RESOURCE_PATH = "AvatarCollection";

  struct Pair {
    int Id = 0;
    platform::engine::SpritePtr sprite;
    std::string spriteName;  // shown by the UI dump
  };
  std::vector<Pair> List;

  // The first pair with that id; nullptr when none.
  const Pair* Find(int id) const {
    for (const Pair& p : List)
      if (p.Id == id) return &p;
    return nullptr;
  }
  platform::engine::SpritePtr GetSprite(int id) const {
    const Pair* p = Find(id);
    return p ? p->sprite : nullptr;
  }

  // nullptr when the asset is not registered.
  static const AvatarCollection* Load() {
    return platform::engine::Resources::Load<AvatarCollection>(RESOURCE_PATH);
  }
};

}  // namespace ui::menus
