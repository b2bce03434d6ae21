#pragma once

#include <string>

namespace services::Velkor {

// The player's display name that every screen reads; empty until set.
// Setting a new name while logged in sends it to the game server.
class Player {
 public:
  static std::string Name();
  static void SetName(const std::string& name);
  // Forgets the name (tests; a new process).
  static void ResetProcessState();
};

}  // namespace services::Velkor
