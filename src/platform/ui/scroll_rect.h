#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/vector2.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_action.h"
#include "platform/ui/ui_element.h"

namespace platform::ui {

// A scroll view: a content rectangle moved inside a viewport (the view's own
// rectangle when none is set) by drags, with inertia and an elastic or
// clamped edge. Normalised positions run 0..1 per axis: vertical 1 is the
// top, horizontal 0 the left. Every change of the content position raises
// onValueChanged with the normalised position. Motion runs in unscaled time.
// Subclasses override the drag handlers and call these for the view's own
// handling.
class ScrollRect : public engine::Component,
                   public UiElement,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };

  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  UiAction<engine::Vector2> onValueChanged;

  RectTransform* Content() const { return content_.Get(); }
  void SetContent(RectTransform* content);
  RectTransform* Viewport() const { return viewport_.Get(); }
  void SetViewport(RectTransform* viewport) { viewport_ = engine::WeakRef<RectTransform>(viewport); }
  // The viewport, or the view's own rectangle.
  RectTransform* ViewRect() const;

  engine::Vector2 Velocity() const { return velocity_; }
  void SetVelocity(engine::Vector2 v) { velocity_ = v; }
  void StopMovement() { velocity_ = {}; }
  bool IsDragging() const { return dragging_; }

  engine::Vector2 NormalizedPosition() const { return {HorizontalNormalizedPosition(), VerticalNormalizedPosition()}; }
  void SetNormalizedPosition(engine::Vector2 p);
  float HorizontalNormalizedPosition() const { return GetNormalized(0); }
  float VerticalNormalizedPosition() const { return GetNormalized(1); }
  void SetHorizontalNormalizedPosition(float v) { SetNormalized(v, 0); }
  void SetVerticalNormalizedPosition(float v) { SetNormalized(v, 1); }

  // Moves the content (anchored position) and raises onValueChanged when it moved.
  void SetContentAnchoredPosition(engine::Vector2 p);

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

  const char* Kind() const override { return "ScrollView"; }
  void DescribeState(std::string& out) const override;

 protected:
  void OnEnable() override;
  void LateUpdate() override;
  std::unique_ptr<engine::Component> Clone() const override;
  void CopyTo(ScrollRect& c) const;

 private:
  struct Bounds {
    engine::Vector2 min, max;
    engine::Vector2 Size() const { return max - min; }
  };
  Bounds ViewBounds() const;
  Bounds ContentBounds() const;
  engine::Vector2 CalculateOffset(engine::Vector2 delta) const;
  float GetNormalized(int axis) const;
  void SetNormalized(float value, int axis);
  void NotifyIfMoved();

  engine::WeakRef<RectTransform> content_;
  engine::WeakRef<RectTransform> viewport_;
  engine::Vector2 velocity_;
  bool dragging_ = false;
  engine::Vector2 pointerStartLocal_;
  engine::Vector2 contentStartPosition_;
  engine::Vector2 prevFramePosition_;
  engine::Vector2 notifiedPosition_;
  bool hasNotified_ = false;
};

}  // namespace platform::ui
