#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/vector2.h"
#include "platform/ui/ui_element.h"

namespace platform::ui {

struct Padding {
  float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
};

// Places the active children of its node, in sibling order: in a row, a
// column or a grid of fixed cells, from the top left, or centred along the
// row (each row of a grid on its own) with `centre`. It lays out on
// Rebuild() and after each frame's late updates. Children keep their sizes
// (a grid gives them its cell size); their anchors go to the top left
// corner. With `fitToChildren` the node takes the size its children need
// (a scroll view's content that grows with its cards).
class LayoutGroup : public engine::Component, public UiElement {
 public:
  Padding padding;
  float spacing = 0.0f;
  bool centre = false;
  bool fitToChildren = false;

  void Rebuild();
  // The size the children take with padding and spacing.
  virtual engine::Vector2 PreferredSize() const = 0;

 protected:
  void LateUpdate() override { Rebuild(); }
  virtual void Place() = 0;
  void CopyTo(LayoutGroup& c) const {
    c.padding = padding;
    c.spacing = spacing;
    c.centre = centre;
    c.fitToChildren = fitToChildren;
  }
  // The room inside the padding, across the row.
  float InnerWidth() const;
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  engine::Vector2 PreferredSize() const override;
  const char* Kind() const override { return "HorizontalLayout"; }

 protected:
  void Place() override;
  std::unique_ptr<engine::Component> Clone() const override;
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  engine::Vector2 PreferredSize() const override;
  const char* Kind() const override { return "VerticalLayout"; }

 protected:
  void Place() override;
  std::unique_ptr<engine::Component> Clone() const override;
};

// Cells left to right, then top to bottom; `spacing2` is the gap between
// columns (x) and rows (y); `constraintCount` columns when above 0,
// otherwise as many as fit the width.
class GridLayoutGroup : public LayoutGroup {
 public:
  engine::Vector2 cellSize{100.0f, 100.0f};
  engine::Vector2 spacing2;
  int constraintCount = 0;

  int Columns() const;
  engine::Vector2 PreferredSize() const override;
  const char* Kind() const override { return "GridLayout"; }

 protected:
  void Place() override;
  std::unique_ptr<engine::Component> Clone() const override;
};

}  // namespace platform::ui
