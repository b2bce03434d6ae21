#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::engine {

inline constexpr std::size_t kNoFileLimit = static_cast<std::size_t>(-1);

// The whole file, or none when it cannot be opened or read, is not a regular
// file, or holds more than `limit` bytes. Never throws.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& file,
                                                       std::size_t limit = kNoFileLimit);
std::optional<std::string> ReadFileText(const std::filesystem::path& file, std::size_t limit = kNoFileLimit);

// Replaces `file` with `data` so that a crash at any moment leaves either the
// old content or the new one, never half a file: a temporary file beside it is
// written, synced and renamed over it, then the folder is synced. The new file
// gets `mode` whatever the umask. On failure the old file is untouched and
// `error` (when given) says why.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view data,
                         unsigned mode = 0644, std::string* error = nullptr);

// The first of `file`.corrupt, `file`.corrupt.1, ... (or with another
// suffix) that names nothing yet, so that a file put aside never lands on an
// earlier one.
std::filesystem::path FreeAsideName(const std::filesystem::path& file, std::string_view suffix = ".corrupt");

}  // namespace platform::engine
