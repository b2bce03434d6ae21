// Fuzz target for the bytes a network link between a realtime client and its
// hub carries, in both directions: any input either decodes or is refused
// with a reason, and what decodes re-encodes stably.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/realtime/hub_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rt = platform::realtime;
  const std::span<const std::uint8_t> bytes(data, size);
  std::string why;
  if (auto up = rt::DecodeClientMessage(bytes, &why)) {
    const std::vector<std::uint8_t> first = rt::EncodeClientMessage(*up);
    auto again = rt::DecodeClientMessage(first, &why);
    if (!again || rt::EncodeClientMessage(*again) != first) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  why.clear();
  if (auto down = rt::DecodeHubMessage(bytes, &why)) {
    const std::vector<std::uint8_t> first = rt::EncodeHubMessage(*down);
    auto again = rt::DecodeHubMessage(first, &why);
    if (!again || rt::EncodeHubMessage(*again) != first) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  return 0;
}
