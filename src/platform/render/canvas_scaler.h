#pragma once

#include "platform/engine/vector2.h"

namespace platform::render {

// A rectangle of window pixels, from the window's top left.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Maps the UI's reference screen (1080 x 1920 units, from the lower left) to
// the largest centred rectangle of the same shape inside a window, and back.
// The game is drawn there; what is left of the window is bars.
class CanvasScaler {
 public:
  CanvasScaler(engine::Vector2 reference, int windowWidth, int windowHeight);

  // Window pixels per reference unit.
  float Scale() const { return scale_; }
  PixelRect Viewport() const { return viewport_; }
  engine::Vector2 Reference() const { return reference_; }

  // A window pixel position (from the top left) in reference units.
  engine::Vector2 WindowToCanvas(engine::Vector2 windowPixel) const;
  // A point in reference units as a window pixel position (from the top left).
  engine::Vector2 CanvasToWindow(engine::Vector2 canvasPoint) const;

 private:
  engine::Vector2 reference_;
  PixelRect viewport_;
  float scale_ = 1.0f;
};

}  // namespace platform::render
