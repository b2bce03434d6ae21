/*
 * Declares the component that holds a skin's look and applies it through the Init coroutine, with
 * the camera found at run time.
 */
#pragma once

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/vector2.h"

namespace platform::render {
class Camera;
}

namespace race {

// A skin's colours, light and fog, applied to the scene it is in.
class TrackOptions final : public platform::engine::Component {
 public:
  platform::engine::Color bgColor;
  platform::engine::Color boostColor;
  platform::engine::Color ambientColor;
  platform::engine::Color lightColor;
  float shadowStrength = 1.0f;
  float lightIntensity = 1.0f;
  // Degrees: x is the sun's pitch and y its yaw; roll stays zero.
  platform::engine::Vector2 lightAngle;
  bool switchToBoostColor = false;
  // Filled by Init; while it is empty, Update starts Init again each frame.
  platform::engine::WeakRef<platform::engine::GameObject> cameraObject;
  platform::engine::WeakRef<platform::render::Camera> camera;

  platform::engine::Routine Init(float addDelay);
  void SetCameraSettings();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  // Keeps the repeated searches from logging every frame; cleared once the camera is found.
  bool cameraMissingLogged_ = false;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
