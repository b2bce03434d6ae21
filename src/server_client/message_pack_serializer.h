#pragma once

#include <cstdint>
#include <vector>

#include "server_client/trelk_object.h"

namespace server_client {

// Writes message maps as MessagePack, in the exact forms and size thresholds
// the game server expects (integers in their smallest form, with the negative
// thresholds one step inside the format's limits; unsigned 64-bit always as
// uint 64; float as float 32, double as float 64; records as their maps).
class MessagePackSerializer {
 public:
  static std::vector<std::uint8_t> Serialize(const TrelkObject& map);
  // Appends to `out`, so a caller can reuse one buffer.
  static void Serialize(const TrelkObject& map, std::vector<std::uint8_t>& out);
  static void SerializeValue(const TrelkValue& value, std::vector<std::uint8_t>& out);
};

}  // namespace server_client
