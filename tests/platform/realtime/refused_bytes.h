#pragma once

// Tables of hostile bytes a decoder must refuse, each with the words its
// reason has to carry.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace realtime_test {

struct RefusedBytes {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* reason;
};

// `b` with the byte at `at` set to `v`.
inline std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
  b[at] = v;
  return b;
}

// `decode(bytes, &why)` returns something false for refused bytes.
template <class Decode>
void ExpectRefused(std::span<const RefusedBytes> cases, Decode decode) {
  for (const RefusedBytes& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(decode(c.bytes, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

}  // namespace realtime_test
