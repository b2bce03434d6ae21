#pragma once

#include "server_client/endian_bit_converter.h"

namespace server_client {

// Most significant byte first: the byte order of the MessagePack format.
class BigEndianBitConverter final : public EndianBitConverter {
 protected:
  std::uint64_t FromBytesImpl(std::span<const std::uint8_t> buffer, std::size_t index, int bytes) const override;
  std::vector<std::uint8_t> ToBytesImpl(std::uint64_t value, int bytes) const override;
};

}  // namespace server_client
