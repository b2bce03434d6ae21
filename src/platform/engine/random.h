#pragma once

#include <cstdint>

#include "platform/engine/quaternion.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"

namespace platform::engine {

// The one shared, seedable generator. Main thread.
class Random {
 public:
  struct State {
    std::uint32_t s[4];
  };

  static void InitState(std::uint32_t seed);
  static State GetState();
  static void SetState(const State& state);

  // [0, 1], both ends included.
  static float Value();
  // [min, max], both ends included.
  static float Range(float min, float max);
  // [min, max): the top is excluded; min when max <= min.
  static int Range(int min, int maxExclusive);
  static Vector3 InsideUnitSphere();
  static Vector3 OnUnitSphere();
  static Vector2 InsideUnitCircle();
  static Quaternion Rotation();

 private:
  static std::uint32_t Next();
};

}  // namespace platform::engine
