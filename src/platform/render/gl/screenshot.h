#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::render::gl {

// Writes `rgba` (width x height, rows top to bottom) as an opaque PNG.
// False, with the reason in `error` when given, when it cannot be written.
bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string* error = nullptr);

}  // namespace platform::render::gl
