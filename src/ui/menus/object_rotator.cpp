/*
 * Turns a model around the origin each frame from one of two inputs: the pointer while it is held,
 * otherwise the idle spin plus what is left of a fling. Update reads the pointer and feeds
 * OnMouseDrag, whose drag flag suspends the free spin until OnMouseUp clears it.
 */
#include "ui/menus/object_rotator.h"

#include "platform/engine/input.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "ui/menus/utils.h"

namespace ui::menus {

namespace pe = platform::engine;

void ObjectRotator::TurnAroundOrigin(float degrees) {
  pe::Transform* t = GetTransform();
  const pe::Quaternion turn = pe::Quaternion::AngleAxis(degrees, pe::Vector3{0, 1, 0});
  t->SetPosition(turn * t->Position());
  t->SetRotation(turn * t->Rotation());
}

void ObjectRotator::OnMouseDrag(float mouseX) {
  drag = true;
  TurnAroundOrigin(-(mouseX * userRotSpeed));
  const float dt = pe::Time::DeltaTime();
  // Keeps the hand's speed for the fling: 8 pixels at 0.25 turn 2 degrees, which over 0.02 s is
  // 100 degrees per second. The test avoids dividing by a zero frame time.
  if (dt > 0) userRotSpeedLast = mouseX * userRotSpeed / dt;
}

void ObjectRotator::Update() {
  // The pointer's own drag: pressed off the UI, then held.
  if (pe::Input::GetMouseButtonDown(0) && !Utils::IsPointerOverUIObject()) pressedAt_ = pe::Input::MousePosition();
  if (pressedAt_ && pe::Input::GetMouseButton(0)) {
    const pe::Vector2 now = pe::Input::MousePosition();
    const float dx = now.x - pressedAt_->x;
    pressedAt_ = now;
    OnMouseDrag(dx);
  } else if (pressedAt_) {
    pressedAt_.reset();
    OnMouseUp();
  }
  if (drag) return;
  TurnAroundOrigin(-(rotSpeed + userRotSpeedLast) * pe::Time::DeltaTime());
  userRotSpeedLast *= 0.95f;
}

void ObjectRotator::LateUpdate() {
  const pe::Vector3 p = GetTransform()->Position();
  GetTransform()->SetPosition({p.x, 0.0f, p.z});
}

std::unique_ptr<pe::Component> ObjectRotator::Clone() const {
  auto copy = std::make_unique<ObjectRotator>();
  // Only the tuning is copied; the fling and any press start afresh.
  copy->rotSpeed = rotSpeed;
  copy->userRotSpeed = userRotSpeed;
  return copy;
}

}  // namespace ui::menus
