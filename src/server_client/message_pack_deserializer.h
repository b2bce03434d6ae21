#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "server_client/trelk_value.h"

namespace server_client {

// A frame that cannot be read: cut short, announcing more than it holds,
// nested too deep, or with a map key that is not text.
class MessagePackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one MessagePack value from the start of a frame, checking every length
// against the bytes that remain. Maps become TrelkObject, arrays lists, and the
// ext forms null (their payload skipped).
class MessagePackDeserializer {
 public:
  static constexpr int kMaxDepth = 64;
  // Array elements and map entries one frame may hold: each costs tens of
  // bytes of heap, so this keeps a frame's cost to a few hundred MB.
  static constexpr std::uint64_t kMaxElements = 1'000'000;

  // Raises MessagePackError when the frame cannot be read.
  static TrelkValue Parse(std::span<const std::uint8_t> bytes);
};

}  // namespace server_client
