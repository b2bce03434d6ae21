#pragma once

#include <memory>

#include "platform/engine/texture.h"
#include "platform/engine/vector2.h"

namespace platform::engine {

// A rectangle in pixels, from its lower left corner.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// A part of a texture that an image view shows, with the point it is placed
// by (pivot, 0..1 of the rectangle).
class Sprite {
 public:
  Sprite(TexturePtr texture, Rect rect, Vector2 pivot) : texture_(std::move(texture)), rect_(rect), pivot_(pivot) {}

  static std::shared_ptr<Sprite> Create(TexturePtr texture, Rect rect, Vector2 pivot) {
    return std::make_shared<Sprite>(std::move(texture), rect, pivot);
  }

  const TexturePtr& GetTexture() const { return texture_; }
  const Rect& GetRect() const { return rect_; }
  Vector2 Pivot() const { return pivot_; }

 private:
  TexturePtr texture_;
  Rect rect_;
  Vector2 pivot_;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace platform::engine
