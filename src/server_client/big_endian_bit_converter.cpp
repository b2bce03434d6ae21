/*
 * Packs integers into bytes and back with the highest byte first, one byte per loop step; the
 * caller picks the width, which is at most 8 to fit the 64-bit value.
 */
#include "server_client/big_endian_bit_converter.h"

namespace server_client {

// Bytes 12 34 (hex) give 0x12, then 0x1234. The result is zero-extended, and index + bytes must
// not exceed the buffer size.
std::uint64_t BigEndianBitConverter::FromBytesImpl(std::span<const std::uint8_t> buffer, std::size_t index,
                                                  int bytes) const {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | buffer[index + static_cast<std::size_t>(i)];
  return value;
}

// Fills from the end: 0x1234 in 2 bytes puts 34 last, then 12 first. Bits above the width are
// dropped.
std::vector<std::uint8_t> BigEndianBitConverter::ToBytesImpl(std::uint64_t value, int bytes) const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
  for (int i = bytes - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return out;
}

}  // namespace server_client
