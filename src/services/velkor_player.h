#pragma once

#include <string>

namespace services::Velkor {

// The player's display name. Kept in the settings; a changed name is sent to
// the game server.
class Player {
 public:
  static std::string Name();
  static void SetName(const std::string& name);
};

}  // namespace services::Velkor
