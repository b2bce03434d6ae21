#pragma once

#include "platform/engine/color.h"
#include "platform/engine/component.h"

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

struct RenderSettings {
  static inline platform::engine::Color ambientLight;
  static inline platform::engine::Color fogColor;
  static inline bool fog = false;
  static inline float fogStartDistance = 0.0f;
  static inline float fogEndDistance = 300.0f;
};

}  // namespace race
