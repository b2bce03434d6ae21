// Fuzz target for the realtime hub's record bytes: any input either decodes
// or is refused with a reason, and what decodes re-encodes stably.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/realtime/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rt = platform::realtime;
  std::string why;
  auto record = rt::Decode(std::span<const std::uint8_t>(data, size), &why);
  if (!record) {
    if (why.empty()) std::abort();
    return 0;
  }
  std::vector<std::uint8_t> first = rt::Encode(*record);
  auto again = rt::Decode(first, &why);
  if (!again || rt::Encode(*again) != first) std::abort();
  return 0;
}
