#pragma once

#include "server_client/i_bit_converter.h"

namespace server_client {

// Implements every conversion through two byte-order primitives. Floats go
// through their IEEE 754 bit patterns. A missing buffer, or an index and length
// outside it, raise std::invalid_argument / std::out_of_range.
class EndianBitConverter : public IBitConverter {
 public:
  // The shared big-endian instance (immutable, safe from any thread).
  static const EndianBitConverter& Big();

  std::vector<std::uint8_t> GetBytes(std::int16_t value) const override;
  std::vector<std::uint8_t> GetBytes(std::int32_t value) const override;
  std::vector<std::uint8_t> GetBytes(std::int64_t value) const override;
  std::vector<std::uint8_t> GetBytes(std::uint16_t value) const override;
  std::vector<std::uint8_t> GetBytes(std::uint32_t value) const override;
  std::vector<std::uint8_t> GetBytes(std::uint64_t value) const override;
  std::vector<std::uint8_t> GetBytes(float value) const override;
  std::vector<std::uint8_t> GetBytes(double value) const override;

  std::int16_t ToInt16(std::span<const std::uint8_t> buffer, std::size_t index) const override;
  std::int32_t ToInt32(std::span<const std::uint8_t> buffer, std::size_t index) const override;
  std::int64_t ToInt64(std::span<const std::uint8_t> buffer, std::size_t index) const override;
  std::uint16_t ToUInt16(std::span<const std::uint8_t> buffer, std::size_t index) const override;
  std::uint32_t ToUInt32(std::span<const std::uint8_t> buffer, std::size_t index) const override;
  std::uint64_t ToUInt64(std::span<const std::uint8_t> buffer, std::size_t index) const override;
  float ToSingle(std::span<const std::uint8_t> buffer, std::size_t index) const override;
  double ToDouble(std::span<const std::uint8_t> buffer, std::size_t index) const override;

 protected:
  // Assembles a value from `bytes` bytes of `buffer` starting at `index`
  // (already checked).
  virtual std::uint64_t FromBytesImpl(std::span<const std::uint8_t> buffer, std::size_t index, int bytes) const = 0;
  // The `bytes` lowest-order bytes of `value` in this byte order.
  virtual std::vector<std::uint8_t> ToBytesImpl(std::uint64_t value, int bytes) const = 0;

 private:
  std::uint64_t CheckedFromBytes(std::span<const std::uint8_t> buffer, std::size_t index, int bytes) const;
};

}  // namespace server_client
