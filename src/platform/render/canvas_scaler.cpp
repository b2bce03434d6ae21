/*
 * Fits the reference screen into a window at one uniform scale, centres it, and converts points
 * both ways with the resulting scale and viewport. The two conversions are inverses and flip y,
 * since canvas y grows upwards and window y downwards.
 */
#include "platform/render/canvas_scaler.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

CanvasScaler::CanvasScaler(engine::Vector2 reference, int windowWidth, int windowHeight) : reference_(reference) {
  if (reference_.x <= 0.0f || reference_.y <= 0.0f) reference_ = {1080.0f, 1920.0f};
  // At least one pixel each way keeps scale_ above zero, which WindowToCanvas divides by.
  const int w = std::max(windowWidth, 1), h = std::max(windowHeight, 1);
  // The tighter axis decides: 1080 x 1920 in a 1920 x 1080 window gives min(1.78, 0.5625), so a
  // viewport 608 wide at x 656.
  scale_ = std::min(static_cast<float>(w) / reference_.x, static_cast<float>(h) / reference_.y);
  // Whole pixels, so the bars are even and nothing of the game spills out.
  viewport_.width = std::clamp(static_cast<int>(std::lround(reference_.x * scale_)), 1, w);
  viewport_.height = std::clamp(static_cast<int>(std::lround(reference_.y * scale_)), 1, h);
  viewport_.x = (w - viewport_.width) / 2;
  viewport_.y = (h - viewport_.height) / 2;
}

engine::Vector2 CanvasScaler::WindowToCanvas(engine::Vector2 p) const {
  return {(p.x - static_cast<float>(viewport_.x)) / scale_,
          (static_cast<float>(viewport_.y + viewport_.height) - p.y) / scale_};
}

engine::Vector2 CanvasScaler::CanvasToWindow(engine::Vector2 c) const {
  return {static_cast<float>(viewport_.x) + c.x * scale_,
          static_cast<float>(viewport_.y + viewport_.height) - c.y * scale_};
}

}  // namespace platform::render
