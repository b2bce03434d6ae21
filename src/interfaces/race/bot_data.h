#pragma once

#include <string>
#include <vector>

namespace race {

// A bot's identity in a race line-up.
struct BotData {
  BotData(std::string name, int avaId) : Name(std::move(name)), avaId(avaId) {}
  std::string Name;
  int avaId = 0;

  // The built-in pool of bot nicknames, read in order by matchmaking.
  static const std::vector<std::string>& BOT_NAMES();
};

}  // namespace race
