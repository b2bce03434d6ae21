#pragma once

#include "platform/engine/engine_local.h"

namespace ui::menus {

// What the services ask of the menu's avatar manager. It registers itself as
// Current() while it exists; callers skip the call while it is absent.
class IAvatarManager {
 public:
  virtual ~IAvatarManager() = default;
  // Shows the player's social photo as the avatar.
  virtual void SetSocialAvatar() = 0;

  static IAvatarManager*& Current() {
    static platform::engine::EngineLocal<IAvatarManager*> current;
    return *current;
  }
};

}  // namespace ui::menus
