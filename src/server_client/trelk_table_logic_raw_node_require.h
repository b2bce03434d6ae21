#pragma once

#include <cstdint>
#include <string>

namespace server_client {

// What a logic node requires before the player may enter it (the server's
// vocabulary; the client only holds it).
struct TrelkTableLogicRawNodeRequire {
  std::string type;
  std::string name;
  std::int32_t itemID = 0;
  std::string operator_;  // key "operator"
  std::int32_t value = 0;
};

}  // namespace server_client
