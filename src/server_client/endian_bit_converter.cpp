/*
 * Converts numbers to bytes and back, leaving the byte order to two virtual primitives,
 * ToBytesImpl and FromBytesImpl. Writing widens the value to 64 unsigned bits and passes its width
 * along; reading goes through CheckedFromBytes, which tests the range before the primitive runs,
 * and then narrows the result to the wanted type.
 */
#include "server_client/endian_bit_converter.h"

#include <bit>
#include <stdexcept>

#include "server_client/big_endian_bit_converter.h"

namespace server_client {

const EndianBitConverter& EndianBitConverter::Big() {
  // Built on the first call; the language guarantees a single initialisation even when threads
  // race for it.
  static const BigEndianBitConverter instance;
  return instance;
}

std::uint64_t EndianBitConverter::CheckedFromBytes(std::span<const std::uint8_t> buffer, std::size_t index,
                                                  int bytes) const {
  // Tested before the range, so a default-constructed span gives invalid_argument whatever the
  // index.
  if (buffer.data() == nullptr) throw std::invalid_argument("buffer");
  // The subtraction runs only once index is known not to exceed the size, so it cannot wrap, as
  // index + bytes could. With 10 bytes and a width of 4, index 6 passes (4 left) and index 7
  // throws (3 left).
  if (index > buffer.size() || buffer.size() - index < static_cast<std::size_t>(bytes)) {
    throw std::out_of_range("index");
  }
  return FromBytesImpl(buffer, index, bytes);
}

std::vector<std::uint8_t> EndianBitConverter::GetBytes(std::int16_t value) const {
  // Going through the unsigned type of the same width keeps the upper bits zero: -2 is passed on
  // as 0xFFFE, not sign-extended to 64 bits.
  return ToBytesImpl(static_cast<std::uint16_t>(value), 2);
}
std::vector<std::uint8_t> EndianBitConverter::GetBytes(std::int32_t value) const {
  return ToBytesImpl(static_cast<std::uint32_t>(value), 4);
}
std::vector<std::uint8_t> EndianBitConverter::GetBytes(std::int64_t value) const {
  return ToBytesImpl(static_cast<std::uint64_t>(value), 8);
}
std::vector<std::uint8_t> EndianBitConverter::GetBytes(std::uint16_t value) const { return ToBytesImpl(value, 2); }
std::vector<std::uint8_t> EndianBitConverter::GetBytes(std::uint32_t value) const { return ToBytesImpl(value, 4); }
std::vector<std::uint8_t> EndianBitConverter::GetBytes(std::uint64_t value) const { return ToBytesImpl(value, 8); }
std::vector<std::uint8_t> EndianBitConverter::GetBytes(float value) const {
  // Copies the bits instead of converting the number: 1.0f becomes 0x3F800000, not 1.
  return ToBytesImpl(std::bit_cast<std::uint32_t>(value), 4);
}
std::vector<std::uint8_t> EndianBitConverter::GetBytes(double value) const {
  return ToBytesImpl(std::bit_cast<std::uint64_t>(value), 8);
}

std::int16_t EndianBitConverter::ToInt16(std::span<const std::uint8_t> buffer, std::size_t index) const {
  // The narrowing restores the sign: 0xFFFE read from the buffer becomes -2.
  return static_cast<std::int16_t>(CheckedFromBytes(buffer, index, 2));
}
std::int32_t EndianBitConverter::ToInt32(std::span<const std::uint8_t> buffer, std::size_t index) const {
  return static_cast<std::int32_t>(CheckedFromBytes(buffer, index, 4));
}
std::int64_t EndianBitConverter::ToInt64(std::span<const std::uint8_t> buffer, std::size_t index) const {
  return static_cast<std::int64_t>(CheckedFromBytes(buffer, index, 8));
}
std::uint16_t EndianBitConverter::ToUInt16(std::span<const std::uint8_t> buffer, std::size_t index) const {
  return static_cast<std::uint16_t>(CheckedFromBytes(buffer, index, 2));
}
std::uint32_t EndianBitConverter::ToUInt32(std::span<const std::uint8_t> buffer, std::size_t index) const {
  return static_cast<std::uint32_t>(CheckedFromBytes(buffer, index, 4));
}
std::uint64_t EndianBitConverter::ToUInt64(std::span<const std::uint8_t> buffer, std::size_t index) const {
  return CheckedFromBytes(buffer, index, 8);
}
float EndianBitConverter::ToSingle(std::span<const std::uint8_t> buffer, std::size_t index) const {
  // Cut to 32 bits first, because bit_cast needs both types to have the same size.
  return std::bit_cast<float>(static_cast<std::uint32_t>(CheckedFromBytes(buffer, index, 4)));
}
double EndianBitConverter::ToDouble(std::span<const std::uint8_t> buffer, std::size_t index) const {
  return std::bit_cast<double>(CheckedFromBytes(buffer, index, 8));
}

}  // namespace server_client
