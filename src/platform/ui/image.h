#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/sprite.h"

namespace platform::ui {

// Minimal picture component: holds the sprite a view shows. A stand-in for
// the headless UI layer's image views until that layer lands; keep its calls.
class Image : public engine::Component {
 public:
  Image() = default;
  explicit Image(engine::SpritePtr sprite) : sprite_(std::move(sprite)) {}

  const engine::SpritePtr& Sprite() const { return sprite_; }
  void SetSprite(engine::SpritePtr sprite) { sprite_ = std::move(sprite); }

 protected:
  std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Image>(sprite_); }

 private:
  engine::SpritePtr sprite_;
};

}  // namespace platform::ui
