#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/vector3.h"
#include "platform/ui/animator.h"

namespace ui::menus {

// Spins its object about y at 100 degrees per second of frame time.
class Rotate : public platform::engine::Component {
 public:
  platform::engine::Vector3 angle;

 protected:
  void Start() override;
  void Update() override;
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<Rotate>(); }
};

// Replays the current animation at a random phase whenever its object is
// enabled, so copies of one animation run out of step.
class MicroAnimationRandomizer : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Animator> mAnimator;

 protected:
  void OnEnable() override;
  std::unique_ptr<platform::engine::Component> Clone() const override {
    return std::make_unique<MicroAnimationRandomizer>();
  }
};

// The position of a list item; nothing reads it.
class ItemList : public platform::engine::Component {
 public:
  int index = 0;

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override {
    auto c = std::make_unique<ItemList>();
    c->index = index;
    return c;
  }
};

// Two points; nothing reads them.
class Line : public platform::engine::Component {
 public:
  platform::engine::Vector3 p0, p1;

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override {
    auto c = std::make_unique<Line>();
    c->p0 = p0;
    c->p1 = p1;
    return c;
  }
};

}  // namespace ui::menus
