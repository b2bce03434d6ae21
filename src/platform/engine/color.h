/*
 * Holds colours as four floats or as four bytes, with implicit conversion in both directions, so
 * either type can be passed where the other is expected. Arithmetic exists on the float type
 * alone; it treats alpha like the other channels and does not clamp, so results may leave the 0 to
 * 1 range.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  // A default colour is therefore opaque black, not clear().
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  // Green is 235/255 and blue 4/255, so this does not equal {1, 1, 0, 1}.
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }

  static Color Lerp(const Color& a, const Color& b, float t);
  // "#RRGGBB" or "#RRGGBBAA" (the '#' optional); nullopt when malformed.
  static std::optional<Color> FromHtml(std::string_view text);
  // "RRGGBB" / "RRGGBBAA" in upper case.
  std::string ToHtmlRGB() const;
  std::string ToHtmlRGBA() const;

  // Alpha is scaled too: white() * 0.5f is half transparent as well as grey.
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  bool operator==(const Color& o) const;

  std::string ToString() const;
};

// 8-bit colour.
struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr Color32() = default;
  constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255)
      : r(r_), g(g_), b(b_), a(a_) {}
  Color32(const Color& c);
  // Dividing by 255 maps the full byte range onto 0 to 1: 255 gives exactly 1, 128 about 0.502.
  operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
  constexpr bool operator==(const Color32&) const = default;
};

}  // namespace platform::engine
