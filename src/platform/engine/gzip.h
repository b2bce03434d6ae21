#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::engine {

// Largest output GzipDecompress accepts by default.
inline constexpr std::size_t kGzipMaxOutput = 256u * 1024u * 1024u;

std::optional<std::vector<std::uint8_t>> GzipCompress(std::span<const std::uint8_t> data);
// nullopt for a corrupt or truncated stream, or when the output would pass
// `maxOutput`.
std::optional<std::vector<std::uint8_t>> GzipDecompress(std::span<const std::uint8_t> data,
                                                        std::size_t maxOutput = kGzipMaxOutput);

}  // namespace platform::engine
