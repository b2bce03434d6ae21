// Fuzz target for the MessagePack reader: any input either parses or is
// refused with MessagePackError, and what parses re-encodes stably.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"

using namespace server_client;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TrelkValue value;
  try {
    value = MessagePackDeserializer::Parse(std::span<const std::uint8_t>(data, size));
  } catch (const MessagePackError&) {
    return 0;
  }
  std::vector<std::uint8_t> first;
  MessagePackSerializer::SerializeValue(value, first);
  TrelkValue again = MessagePackDeserializer::Parse(first);
  std::vector<std::uint8_t> second;
  MessagePackSerializer::SerializeValue(again, second);
  if (first != second) std::abort();
  return 0;
}
