#pragma once

#include "platform/engine/color.h"
#include "platform/engine/engine_local.h"

namespace platform::render {

// The scene-wide light and fog. Each engine draws its own client's screen,
// so each has its own.
struct RenderSettings {
  engine::Color ambientLight = {0.45f, 0.45f, 0.50f, 1.0f};
  engine::Color fogColor;
  bool fog = false;
  float fogStartDistance = 0.0f;
  float fogEndDistance = 300.0f;

  static RenderSettings& Current() {
    static engine::EngineLocal<RenderSettings> settings;
    return *settings;
  }
};

}  // namespace platform::render
