#pragma once

#include <memory>
#include <string>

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
// by (pivot, 0..1 of the rectangle). A shipped picture is named and has no
// texture in memory: the name is the picture's file name (without ".png").
class Sprite {
 public:
  Sprite(TexturePtr texture, Rect rect, Vector2 pivot, std::string name = {})
      : texture_(std::move(texture)), rect_(rect), pivot_(pivot), name_(std::move(name)) {}

  static std::shared_ptr<Sprite> Create(TexturePtr texture, Rect rect, Vector2 pivot, std::string name = {}) {
    return std::make_shared<Sprite>(std::move(texture), rect, pivot, std::move(name));
  }
  // A shipped picture by name, width by height pixels, placed by its middle.
  static std::shared_ptr<Sprite> Named(std::string name, float width, float height) {
    return Create(nullptr, Rect{0, 0, width, height}, Vector2{0.5f, 0.5f}, std::move(name));
  }

  const TexturePtr& GetTexture() const { return texture_; }
  const Rect& GetRect() const { return rect_; }
  Vector2 Pivot() const { return pivot_; }
  const std::string& Name() const { return name_; }

 private:
  TexturePtr texture_;
  Rect rect_;
  Vector2 pivot_;
  std::string name_;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace platform::engine
