/*
 * Offers stateless scalar maths for float, int and double: rounding, clamping, interpolation and
 * angles in degrees. The interpolation and angle helpers build on Clamp01, Repeat and DeltaAngle,
 * so a change to one of those reaches the rest. The versions that round to a number of digits are
 * only declared here.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::engine {

// Scalar helpers with the usual engine names.
struct Mathf {
  static constexpr float PI = 3.14159265358979323846f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  static constexpr float Epsilon = std::numeric_limits<float>::epsilon();
  static constexpr float Infinity = std::numeric_limits<float>::infinity();

  static float Abs(float v) { return std::fabs(v); }
  // Zero counts as positive, so the result is never 0.
  static float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
  static float Min(float a, float b) { return a < b ? a : b; }
  static float Max(float a, float b) { return a > b ? a : b; }
  static int Min(int a, int b) { return a < b ? a : b; }
  static int Max(int a, int b) { return a > b ? a : b; }
  static float Sqrt(float v) { return std::sqrt(v); }
  static float Pow(float a, float b) { return std::pow(a, b); }
  static float Sin(float v) { return std::sin(v); }
  static float Cos(float v) { return std::cos(v); }
  static float Atan2(float y, float x) { return std::atan2(y, x); }
  static float Floor(float v) { return std::floor(v); }
  static float Ceil(float v) { return std::ceil(v); }
  // Floors before the cast, which alone would truncate toward zero: -1.5 gives -2, not -1. The
  // result must fit an int.
  static int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
  static int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }

  // Banker's rounding: halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
  static float Round(float v) { return std::nearbyint(v); }
  static int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
  static double RoundHalfToEven(double v) { return std::nearbyint(v); }
  // Halves go away from zero (2.5 -> 3, -2.5 -> -3).
  static double RoundHalfAwayFromZero(double v) { return std::round(v); }
  // Rounds to `digits` decimals, halves to even, as decimal rounding of the
  // printed value would.
  static double RoundHalfToEven(double v, int digits);
  static double RoundHalfAwayFromZero(double v, int digits);

  // Expects lo <= hi. A NaN fails both comparisons and comes back unchanged.
  static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
  static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  static float InverseLerp(float a, float b, float v) {
    // Equal ends would divide by zero, so they give 0. A reversed range works: from 20 to 10, 15
    // gives 0.5.
    return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
  }
  static float MoveTowards(float current, float target, float maxDelta) {
    // Returning target itself avoids overshoot and ends exactly on it. A negative maxDelta moves
    // away from the target.
    if (Abs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
  }
  // Wraps t into [0, length).
  static float Repeat(float t, float length) {
    // Floor makes negative input wrap upward: -340 with length 360 gives -340 + 360 = 20. The
    // clamp catches rounding that slips past an end.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
  }
  // Shortest difference between two angles in degrees, in [-180, 180].
  static float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    // From 10 to 350 Repeat gives 340, which becomes -20, the shorter way round.
    if (d > 180.0f) d -= 360.0f;
    return d;
  }
  static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
  static float MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    // Within reach, target is returned as given, not as its equivalent near current. Otherwise the
    // result is not wrapped: 350 toward 10 by 15 gives 365.
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
  }
  static float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    // The curve 3t^2 - 2t^3 is flat at both ends; t = 0.25 becomes 0.15625.
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
  }
  static bool Approximately(float a, float b) {
    // The tolerance is relative for large values, about 0.001 at 1000, with a fixed floor near
    // 9.5e-7 so that values around zero can still match.
    return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
  }
};

}  // namespace platform::engine
