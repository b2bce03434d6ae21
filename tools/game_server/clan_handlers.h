#pragma once

// The clans ("clan.*"): players here belong to none, so every list is empty.

#include <string>

#include "request.h"

namespace game_server {

class ClanHandlers {
 public:
  void Register(Dispatch& dispatch);

 private:
  std::string Clan(Request& r);
};

}  // namespace game_server
