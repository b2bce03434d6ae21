#pragma once

#include <string>

#include "platform/engine/sprite.h"

namespace services::Velkor {

// The player's display name that every screen reads; empty until set.
// Setting a new name while logged in sends it to the game server.
class Player {
 public:
  static std::string Name();
  static void SetName(const std::string& name);
  // The social photo once loaded; none before.
  static platform::engine::SpritePtr AvatarSprite();
  static void SetAvatarSprite(platform::engine::SpritePtr sprite);
  // Forgets the name and the photo (tests; a new process).
  static void ResetProcessState();
};

}  // namespace services::Velkor
