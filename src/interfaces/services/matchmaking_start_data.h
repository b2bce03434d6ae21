#pragma once

#include <any>
#include <string>
#include <vector>

namespace services {

// One racer of a line-up; bots have negative ids.
struct MatchmakingUser {
  std::string name;
  int id = 0;
  int exp = 0;
  bool isBot = false;
  int level = 0;
  int avatarID = 0;
  std::string avatarURL;
  bool hasLeft = false;
  // The downloaded social avatar, cached by the results table.
  std::any socialAvaSprite;
};

// The race line-up handed from matchmaking to the realtime room and the race.
struct MatchmakingStartData {
  std::vector<MatchmakingUser> users;
  int roomID = 0;
  std::string roomName;
  bool roomOwner = false;
  int botsCount = 0;
};

}  // namespace services
