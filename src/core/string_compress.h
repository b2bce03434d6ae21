#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Gzip of UTF-8 text.
class StringCompress {
 public:
  // Gzip bytes of the text (default level).
  static std::vector<std::uint8_t> Zip(std::string_view str);
  // The decompressed text; nullopt (logged) for a corrupt or truncated stream.
  static std::optional<std::string> Unzip(std::span<const std::uint8_t> bytes);
};

}  // namespace core
