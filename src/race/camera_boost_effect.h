#pragma once

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/tween.h"
#include "platform/render/camera.h"
#include "race/camera_boost_colors.h"

namespace race {

// The boost pulse of the race camera: background colour and field of view
// swing out and back when the local car hits a boost pad; also the scene's
// fog distances and colour.
class CameraBoostEffect final : public platform::engine::Component, public ICameraBoostColors {
 public:
  platform::engine::Color startColor = platform::engine::Color::white();
  platform::engine::Color finishColor = platform::engine::Color::white();
  float startFow = 60.0f;
  float finishFow = 75.0f;
  float startFogDistance = 0.0f;
  float endFogDistance = 0.0f;

  float duration = 2.0f;
  float centerK = 0.25f;
  bool shouldCast = true;
  // Set by the local car's boost.
  bool cast = false;
  platform::engine::WeakRef<platform::render::Camera> camera;
  float initialDuration = 0.0f;

  void SetSettings(platform::engine::Color start, platform::engine::Color finish);
  void SetColors(const platform::engine::Color& start, const platform::engine::Color& boost) override {
    SetSettings(start, boost);
  }
  void Pulse();

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void ApplyFog();
  platform::ui::Tween colorTween_;
  platform::ui::Tween fovTween_;
};

}  // namespace race
