/*
 * Checks that the pixel buffer is large enough, copies it with the alpha forced to full, creates
 * the parent folder where the path has one and has stb write the PNG, each reported failure going
 * through one helper that fills the message and returns false.
 */
#include "platform/render/gl/screenshot.h"

#include <system_error>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace platform::render::gl {

bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = file.string() + ": " + why;
    return false;
  };
  // Widened before multiplying, so a large size does not overflow int.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return fail("no picture to write");
  std::vector<std::uint8_t> opaque(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(width) * height * 4);
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  std::error_code ec;
  // An error here is not reported by itself: the write below fails if the folder is lacking.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (!stbi_write_png(file.c_str(), width, height, 4, opaque.data(), width * 4)) return fail("cannot be written");
  return true;
}

}  // namespace platform::render::gl
