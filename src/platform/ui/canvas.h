#pragma once

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/vector2.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {

// Size of the screen the UI is laid out for (portrait phone by default).
struct Screen {
  static engine::Vector2 Size();
  static void SetSize(engine::Vector2 size);
};

// A drawing root. A canvas on a root node, or one with `overrideSorting`,
// starts its own layer in the drawing (and hit-test) order: higher sorting
// orders are above lower ones; inside a canvas, later siblings are above.
class Canvas : public engine::Component {
 public:
  int sortingOrder = 0;
  bool overrideSorting = false;

  bool IsRootCanvas() const;
  // The canvas whose sorting order rules this node: the nearest one with
  // override sorting, or the root canvas; nullptr when none.
  static Canvas* SortingCanvasOf(const engine::GameObject* go);

  // A root node sized to the screen with a canvas on it.
  static Canvas* CreateRoot(std::string name, int sortingOrder = 0);

 protected:
  std::unique_ptr<engine::Component> Clone() const override;
};

// Fades and switches interaction for a whole subtree.
class CanvasGroup : public engine::Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;

  // Product of the alphas of the groups on and above the object.
  static float EffectiveAlpha(const engine::GameObject* go);
  // False when a group on or above the object is not interactable.
  static bool AllowsInteraction(const engine::GameObject* go);
  // False when a group on or above the object does not block raycasts.
  static bool AllowsRaycasts(const engine::GameObject* go);

 protected:
  std::unique_ptr<engine::Component> Clone() const override;
};

// Clips hit tests (and, for a renderer, drawing) of the subtree to its rectangle.
class RectMask2D : public engine::Component {
 protected:
  std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RectMask2D>(); }
};

}  // namespace platform::ui
