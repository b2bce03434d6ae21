#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::engine {

// Replaces `file` with `data` so that a crash at any moment leaves either the
// old content or the new one, never half a file: a temporary file beside it is
// written, synced and renamed over it, then the folder is synced. The new file
// gets `mode` whatever the umask. On failure the old file is untouched and
// `error` (when given) says why.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view data,
                         unsigned mode = 0644, std::string* error = nullptr);

}  // namespace platform::engine
