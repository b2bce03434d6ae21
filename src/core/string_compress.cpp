/*
 * Turns text into gzip bytes and back through the engine's codec. Both directions log a failure
 * but report it differently: Zip returns an empty vector, Unzip returns nullopt, so an empty
 * string from Unzip is a real result.
 */
#include "core/string_compress.h"

#include "platform/engine/gzip.h"
#include "platform/engine/log.h"

namespace core {

std::vector<std::uint8_t> StringCompress::Zip(std::string_view str) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(str.data());
  std::optional<std::vector<std::uint8_t>> zipped = platform::engine::GzipCompress({data, str.size()});
  if (!zipped) {
    platform::engine::Log::Error("[StringCompress] gzip compression failed");
    return {};
  }
  return std::move(*zipped);
}

std::optional<std::string> StringCompress::Unzip(std::span<const std::uint8_t> bytes) {
  std::optional<std::vector<std::uint8_t>> raw = platform::engine::GzipDecompress(bytes);
  if (!raw) {
    platform::engine::Log::Error("[StringCompress] refused a corrupt or truncated gzip stream (" +
                                 std::to_string(bytes.size()) + " bytes)");
    return std::nullopt;
  }
  // The bytes are copied as they are; whether they form valid UTF-8 is not checked.
  return std::string(raw->begin(), raw->end());
}

}  // namespace core
