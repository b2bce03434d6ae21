#pragma once

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/engine_local.h"

namespace race {

// Stand-ins for the render state a skin sets. The headless engine draws
// nothing, so these only hold values for whoever reads them.
class SceneCamera final : public platform::engine::Component {
 public:
  platform::engine::Color backgroundColor;
  float fieldOfView = 60.0f;
};

class SceneLight final : public platform::engine::Component {
 public:
  platform::engine::Color color = platform::engine::Color::white();
  float intensity = 1.0f;
  float shadowStrength = 1.0f;
};

// The camera's boost colour effect takes the skin's colours when present.
class ICameraBoostColors {
 public:
  virtual ~ICameraBoostColors() = default;
  virtual void SetColors(const platform::engine::Color& start, const platform::engine::Color& boost) = 0;
};

// Each engine draws its own client's screen.
struct RenderSettings {
  platform::engine::Color ambientLight;
  platform::engine::Color fogColor;
  bool fog = false;
  float fogStartDistance = 0.0f;
  float fogEndDistance = 300.0f;

  static RenderSettings& Current() {
    static platform::engine::EngineLocal<RenderSettings> settings;
    return *settings;
  }
};

}  // namespace race
