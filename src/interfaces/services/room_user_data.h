#pragma once

#include <string>

namespace services {

// One member of a game-server room, as the "room.join" answer lists it.
struct RoomUserData {
  std::string name;
  bool isBot = false;
  bool isOwner = false;
  int id = 0;
};

}  // namespace services
