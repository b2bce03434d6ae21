/*
 * Builds random version 4 UUID text from sixteen bytes and checks text for the same lowercase
 * layout, without looking at the version or variant digits.
 */
#include "race/guid.h"

#include <array>
#include <cstdint>
#include <random>
#include <string_view>

namespace race {

std::string NewGuid() {
  // Identities only need to be unique, so one process-wide generator does.
  static std::mt19937_64 gen{std::random_device{}()};
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 16; i += 8) {
    const std::uint64_t v = gen();
    for (int k = 0; k < 8; ++k) b[static_cast<std::size_t>(i + k)] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  // Fixes the version and variant bits: 0xFF becomes 0x4F here and 0xBF in byte 8.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Two digits per byte put the hyphens at positions 8, 13, 18 and 23, where IsGuidText expects
    // them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[static_cast<std::size_t>(i)] >> 4]);
    out.push_back(kHex[b[static_cast<std::size_t>(i)] & 0x0F]);
  }
  return out;
}

bool IsGuidText(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace race
