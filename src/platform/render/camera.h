#pragma once

#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/vector3.h"
#include "platform/render/projection.h"

namespace platform::render {

// What a scene is seen through: the renderer draws from the enabled camera of
// the highest depth, looking along its transform's forward (+z).
class Camera : public engine::Component {
 public:
  engine::Color backgroundColor = {0.19f, 0.30f, 0.47f, 1.0f};
  // Vertical, in degrees.
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;

  // The camera the renderer uses; nullptr when no camera is enabled.
  static Camera* Main();

  // World to clip space, for a view `aspect` wide over high.
  Mat4 ViewProjection(float aspect) const;
  // Where a world point lands in a view of that shape: x from the left and y
  // from the bottom in [0, 1] when it is in view, z its distance in front of
  // the camera (negative behind it).
  engine::Vector3 WorldToViewportPoint(const engine::Vector3& world, float aspect) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  friend struct RenderRegistry;
  int registryIndex_ = -1;
};

}  // namespace platform::render
