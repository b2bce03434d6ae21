#pragma once

#include <memory>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_element.h"

namespace platform::ui {

// Something that draws into its node's rectangle and, with `raycastTarget`,
// takes pointer hits there. The layer keeps only the data a renderer needs.
class Graphic : public engine::Component, public UiElement {
 public:
  engine::Color color = engine::Color::white();
  bool raycastTarget = true;

  const engine::Color& GetColor() const { return color; }
  void SetColor(const engine::Color& c) { color = c; }
  RectTransform* Rect() const { return RectTransform::Of(this); }

  const char* Kind() const override { return "Graphic"; }
  void DescribeState(std::string& out) const override;

 protected:
  void CopyTo(Graphic& copy) const {
    copy.color = color;
    copy.raycastTarget = raycastTarget;
  }
};

// Draws nothing but takes every hit in its rectangle (input blockers,
// invisible scroll areas).
class NonDrawingGraphic : public Graphic {
 public:
  const char* Kind() const override { return "Blocker"; }

 protected:
  std::unique_ptr<engine::Component> Clone() const override {
    auto c = std::make_unique<NonDrawingGraphic>();
    CopyTo(*c);
    return c;
  }
};

}  // namespace platform::ui
