#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::engine {

// A picture in memory: width by height pixels, four bytes each (red, green,
// blue, alpha), rows top to bottom. Immutable once made, so one texture can be
// shared by every view that shows it.
class Texture {
 public:
  // Larger pictures are refused before any pixel is decoded (a tiny file can
  // claim a huge size).
  static constexpr int kMaxDimension = 4096;
  static constexpr std::size_t kMaxPixels = std::size_t{4096} * 4096;

  Texture(int width, int height, std::vector<std::uint8_t> rgba);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Width * Height * 4 bytes.
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  // The pixel at (x, y) as 0xRRGGBBAA; 0 outside the picture.
  std::uint32_t GetPixel(int x, int y) const;

  // Decodes a PNG or JPEG file. nullptr, with the reason in `error` when
  // given, for anything else, a damaged file or a picture that is too large.
  static std::shared_ptr<Texture> Decode(std::span<const std::uint8_t> file, std::string* error = nullptr);

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace platform::engine
