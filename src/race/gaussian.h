#pragma once

namespace race {

// Normally distributed draws from the engine's shared generator.
class Gaussian {
 public:
  // Polar method: mean in the middle of [minValue, maxValue], three sigmas
  // to either end; clamped to the range.
  static float RandomGaussian(float minValue, float maxValue);
};

}  // namespace race
