#pragma once

#include <any>
#include <string>
#include <vector>

namespace services {

// One racer of a line-up; bots have negative ids.
struct MatchmakingUser {
  std::string name;
  int id = 0;
  int ts = 0;
  int exp = 0;
  int trackID = 0;
  std::string facebook;
  std::string avatarURL;
  int avatarID = 0;
  int rating = 0;
  bool isBot = false;
  bool hasLeft = false;
  int level = 0;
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
  // The game server's admission to the race's realtime room.
  std::string roomTicket;
};

}  // namespace services
