#pragma once

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/vector2.h"

namespace platform::ui {

// The layer every UI node sits on; the pointer-over-UI test looks for it.
inline constexpr int kUiLayer = 5;

enum class Axis { Horizontal = 0, Vertical = 1 };

// The rectangle of a UI node, placed in its parent's rectangle by anchors
// (0..1 of the parent), a pivot (0..1 of its own size), an anchored position
// (pivot relative to the anchor reference point) and a size delta (its size
// beyond the anchors' span). Coordinates are UI units, +x right, +y up; the
// root canvas maps them one to one onto screen pixels from the lower left.
//
// The engine Transform stays the truth for the local position: the anchored
// position is read from and written to it, so code that moves the Transform
// and code that moves the rectangle agree. Resizing a rectangle keeps the
// anchored positions of the rectangles below it, as a parent resize does in a
// layout.
class RectTransform : public engine::Component {
 public:
  RectTransform() = default;

  engine::Vector2 AnchorMin() const { return anchorMin_; }
  engine::Vector2 AnchorMax() const { return anchorMax_; }
  engine::Vector2 Pivot() const { return pivot_; }
  engine::Vector2 SizeDelta() const { return sizeDelta_; }
  void SetAnchorMin(engine::Vector2 v);
  void SetAnchorMax(engine::Vector2 v);
  void SetAnchors(engine::Vector2 min, engine::Vector2 max);
  void SetPivot(engine::Vector2 v);
  void SetSizeDelta(engine::Vector2 v);

  engine::Vector2 AnchoredPosition() const;
  void SetAnchoredPosition(engine::Vector2 p);
  void SetAnchoredX(float x) { SetAnchoredPosition({x, AnchoredPosition().y}); }
  void SetAnchoredY(float y) { SetAnchoredPosition({AnchoredPosition().x, y}); }
  // Lower left and upper right corners relative to the anchors.
  engine::Vector2 OffsetMin() const;
  engine::Vector2 OffsetMax() const;
  void SetOffsetMin(engine::Vector2 v);
  void SetOffsetMax(engine::Vector2 v);

  // Width and height of the rectangle.
  engine::Vector2 Size() const;
  float Width() const { return Size().x; }
  float Height() const { return Size().y; }
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // The rectangle in its own local space (the pivot at 0, 0).
  engine::Rect LocalRect() const;
  // The axis-aligned rectangle in world (screen) units.
  engine::Rect WorldRect() const;
  bool ContainsWorldPoint(engine::Vector2 p) const;
  // A world point in this rectangle's local space (pivot at 0, 0).
  engine::Vector2 WorldToLocal(engine::Vector2 p) const;

  // The nearest rectangle above this one; nullptr at a root.
  RectTransform* ParentRect() const;
  // Re-parents; by default keeps the anchored position, size and anchors
  // (the local values), not the world placement.
  void SetParent(RectTransform* parent, bool worldPositionStays = false);
  void SetAsLastSibling();

  static RectTransform* Of(const engine::GameObject* go) { return go ? go->GetComponent<RectTransform>() : nullptr; }
  static RectTransform* Of(const engine::Component* c) { return c ? Of(c->GetGameObject()) : nullptr; }

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  // The anchor reference point in the parent's local space.
  engine::Vector2 AnchorReference() const;
  template <class F>
  void Reshape(F&& change);

  engine::Vector2 anchorMin_{0.5f, 0.5f};
  engine::Vector2 anchorMax_{0.5f, 0.5f};
  engine::Vector2 pivot_{0.5f, 0.5f};
  engine::Vector2 sizeDelta_{100.0f, 100.0f};
};

// A new UI node: an object on the UI layer with a rectangle, under `parent`
// (keeping local values), anchored at the parent's centre.
engine::GameObject* CreateNode(std::string name, RectTransform* parent = nullptr,
                               engine::Vector2 size = {100.0f, 100.0f});
// Gives an existing object a rectangle (and the UI layer) if it has none.
RectTransform* EnsureRect(engine::GameObject* go);
// Stretches a rectangle over its whole parent.
void Stretch(RectTransform* rect);

}  // namespace platform::ui
