/*
 * Turns the bytes of a PNG or JPEG file into RGBA pixels, four bytes each, and reads single pixels
 * back. Decode checks the size the file claims before decoding it with stb_image, then passes its
 * own copy to the constructor. The constructor enforces the buffer length that GetPixel's indexing
 * relies on.
 */
#include "platform/engine/texture.h"

#include <climits>
#include <stdexcept>

// Only the two formats pictures come in; fewer decoders, less to attack.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// Our own size check runs first and names the reason; this is a backstop.
#define STBI_MAX_DIMENSIONS (1 << 16)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace platform::engine {

Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), pixels_(std::move(rgba)) {
  // Signs are tested before the casts: -1 by -1 would wrap to one pixel and accept a 4-byte
  // buffer.
  if (width < 0 || height < 0 ||
      pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::invalid_argument("texture pixels do not match its size");
}

std::uint32_t Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // In a picture 10 wide, x 3 and y 2 give pixel 23, so byte 92. Red ends up in the top byte and
  // alpha in the lowest: opaque red is 0xFF0000FF.
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  return (std::uint32_t{pixels_[i]} << 24) | (std::uint32_t{pixels_[i + 1]} << 16) |
         (std::uint32_t{pixels_[i + 2]} << 8) | std::uint32_t{pixels_[i + 3]};
}

std::shared_ptr<Texture> Texture::Decode(std::span<const std::uint8_t> file, std::string* error) {
  auto fail = [error](const char* why) -> std::shared_ptr<Texture> {
    if (error) *error = why;
    return nullptr;
  };
  if (file.empty()) return fail("empty file");
  // stb_image takes the length as an int, so a larger size could not be passed on.
  if (file.size() > static_cast<std::size_t>(INT_MAX)) return fail("file too large");
  const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
  const int length = static_cast<int>(file.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, length, &w, &h, &channels)) return fail("not a PNG or JPEG picture");
  // The sides are limited first, so their product stays in range, and all this precedes the
  // decoder's allocation.
  if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension ||
      static_cast<std::size_t>(w) * static_cast<std::size_t>(h) > kMaxPixels)
    return fail("picture too large");
  stbi_uc* decoded = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
  if (!decoded) {
    const char* reason = stbi_failure_reason();
    return fail(reason ? reason : "damaged picture");
  }
  // Uses 4, not channels, which holds the file's own count: a JPEG may report 3 though 4 were
  // asked for.
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  std::vector<std::uint8_t> pixels(decoded, decoded + size);
  stbi_image_free(decoded);
  return std::make_shared<Texture>(w, h, std::move(pixels));
}

}  // namespace platform::engine
