#pragma once

// Small picture files made in memory, for decoder and download tests.

#include <cstdint>
#include <vector>

namespace test_support {

// A width x height PNG whose pixel (x, y) is (x * 16, y * 16, 200, 255).
std::vector<std::uint8_t> MakePng(int width, int height);
// The same picture as a JPEG (lossy: compare roughly).
std::vector<std::uint8_t> MakeJpeg(int width, int height);

}  // namespace test_support
