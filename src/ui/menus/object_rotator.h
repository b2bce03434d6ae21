#pragma once

#include <memory>
#include <optional>

#include "platform/engine/component.h"
#include "platform/engine/vector2.h"

namespace ui::menus {

// Turns the showroom car about the world's up axis through the origin: a
// slow idle spin, a horizontal drag turns it by hand, and a fling on release
// dies away by 5 % a frame. The model's height is held at 0.
//
// Headless there is no camera to pick the model with, so a drag is a press
// that does not land on the UI (the car fills the 3D view behind the menu).
class ObjectRotator : public platform::engine::Component {
 public:
  float rotSpeed = 20.0f;        // idle spin, degrees per second
  float userRotSpeed = 0.25f;    // degrees per pixel of horizontal drag
  float userRotSpeedLast = 0.0f;  // fling, degrees per second
  bool drag = false;

  void onStart() { userRotSpeedLast = 0.0f; }
  // The drag callback: `mouseX` is the horizontal pointer motion of this frame.
  void OnMouseDrag(float mouseX);
  void OnMouseUp() { drag = false; }

 protected:
  void Update() override;
  void LateUpdate() override;
  std::unique_ptr<platform::engine::Component> Clone() const override;

 private:
  void TurnAroundOrigin(float degrees);
  std::optional<platform::engine::Vector2> pressedAt_;
};

}  // namespace ui::menus
