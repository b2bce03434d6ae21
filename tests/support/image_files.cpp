/*
 * Builds a gradient picture in memory and encodes it as PNG or JPEG with stb_image_write, whose
 * implementation is compiled into this source. The encoders hand their output to a callback that
 * collects it in a vector, so no file is written.
 */
#include "support/image_files.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace test_support {

namespace {

// Rows are packed without padding, four bytes a pixel: at width 4, pixel (2, 1) starts at (1 * 4 +
// 2) * 4 = 24 and holds 32, 16, 200, 255. The casts wrap at 256, so the gradient repeats every 16
// pixels.
std::vector<std::uint8_t> Pixels(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 16);
      p[1] = static_cast<std::uint8_t>(y * 16);
      p[2] = 200;
      p[3] = 255;
    }
  return rgba;
}

// The encoder may deliver a file in several pieces, so each call adds to the end.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  auto* bytes = static_cast<std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> MakePng(int width, int height) {
  std::vector<std::uint8_t> out;
  auto rgba = Pixels(width, height);
  stbi_write_png_to_func(&Append, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

std::vector<std::uint8_t> MakeJpeg(int width, int height) {
  std::vector<std::uint8_t> out;
  auto rgba = Pixels(width, height);
  stbi_write_jpg_to_func(&Append, &out, width, height, 4, rgba.data(), 95);
  return out;
}

}  // namespace test_support
