#pragma once

#include <memory>
#include <string>

#include "platform/engine/sprite.h"
#include "platform/ui/graphic.h"

namespace platform::ui {

// A picture view: a sprite (with its name, the picture's file name, for the
// renderer, dumps and tests), a tint, and a fill amount for filled bars and
// radial timers.
class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Filled };

  Image() = default;
  explicit Image(engine::SpritePtr sprite, std::string spriteId = {}) { SetSprite(std::move(sprite), std::move(spriteId)); }

  const engine::SpritePtr& Sprite() const { return sprite_; }
  // Takes the sprite's own name.
  void SetSprite(engine::SpritePtr sprite) { SetSprite(std::move(sprite), {}); }
  // `spriteId` labels a sprite that has no name of its own (a downloaded
  // photo); a named one keeps its name, which is what finds its picture.
  void SetSprite(engine::SpritePtr sprite, std::string spriteId) {
    if (sprite && !sprite->Name().empty()) spriteId = sprite->Name();
    sprite_ = std::move(sprite);
    spriteId_ = std::move(spriteId);
  }
  // The sprite's name ("" when it has none).
  const std::string& SpriteId() const { return spriteId_; }

  float FillAmount() const { return fillAmount_; }
  void SetFillAmount(float v) { fillAmount_ = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
  Type ImageType() const { return type_; }
  void SetImageType(Type t) { type_ = t; }
  bool preserveAspect = false;

  const char* Kind() const override { return "Image"; }
  void DescribeState(std::string& out) const override;

 protected:
  std::unique_ptr<engine::Component> Clone() const override {
    auto c = std::make_unique<Image>();
    c->sprite_ = sprite_;
    c->spriteId_ = spriteId_;
    CopyTo(*c);
    c->fillAmount_ = fillAmount_;
    c->type_ = type_;
    c->preserveAspect = preserveAspect;
    return c;
  }

 private:
  engine::SpritePtr sprite_;
  std::string spriteId_;
  float fillAmount_ = 1.0f;
  Type type_ = Type::Simple;
};

}  // namespace platform::ui
