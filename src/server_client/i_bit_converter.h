/*
 * Lets callers turn numbers into byte vectors and back without knowing the byte order in use.
 * Writing is overloaded on the argument type, while the reading methods carry the type in their
 * names, because C++ cannot overload on the return type alone.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace server_client {

// Conversions between numbers and their bytes in one byte order.
class IBitConverter {
 public:
  virtual ~IBitConverter() = default;

  // The argument's static type picks the overload, and with it the width. A std::uint8_t is
  // promoted to int and so does not select a 16-bit overload; cast when the width matters.
  virtual std::vector<std::uint8_t> GetBytes(std::int16_t value) const = 0;
  virtual std::vector<std::uint8_t> GetBytes(std::int32_t value) const = 0;
  virtual std::vector<std::uint8_t> GetBytes(std::int64_t value) const = 0;
  virtual std::vector<std::uint8_t> GetBytes(std::uint16_t value) const = 0;
  virtual std::vector<std::uint8_t> GetBytes(std::uint32_t value) const = 0;
  virtual std::vector<std::uint8_t> GetBytes(std::uint64_t value) const = 0;
  virtual std::vector<std::uint8_t> GetBytes(float value) const = 0;
  virtual std::vector<std::uint8_t> GetBytes(double value) const = 0;

  // The index is an offset in bytes, not a count of values.
  virtual std::int16_t ToInt16(std::span<const std::uint8_t> buffer, std::size_t index) const = 0;
  virtual std::int32_t ToInt32(std::span<const std::uint8_t> buffer, std::size_t index) const = 0;
  virtual std::int64_t ToInt64(std::span<const std::uint8_t> buffer, std::size_t index) const = 0;
  virtual std::uint16_t ToUInt16(std::span<const std::uint8_t> buffer, std::size_t index) const = 0;
  virtual std::uint32_t ToUInt32(std::span<const std::uint8_t> buffer, std::size_t index) const = 0;
  virtual std::uint64_t ToUInt64(std::span<const std::uint8_t> buffer, std::size_t index) const = 0;
  virtual float ToSingle(std::span<const std::uint8_t> buffer, std::size_t index) const = 0;
  virtual double ToDouble(std::span<const std::uint8_t> buffer, std::size_t index) const = 0;
};

}  // namespace server_client
