#pragma once

namespace platform::engine {

// Rendering quality knobs that game code sets; headless, they are kept as values.
class QualitySettings {
 public:
  static float ShadowDistance() { return ShadowDistanceRef(); }
  static void SetShadowDistance(float distance) { ShadowDistanceRef() = distance; }

 private:
  static float& ShadowDistanceRef() {
    static float distance = 150.0f;
    return distance;
  }
};

}  // namespace platform::engine
