#pragma once

#include <cstdint>

namespace platform::engine {

// Frame time of the current engine (all zero when none runs). Main thread.
class Time {
 public:
  // Scaled seconds of this frame; inside FixedUpdate, the fixed step.
  static float DeltaTime();
  static float UnscaledDeltaTime();
  // Scaled seconds since start (the engine's "time").
  static float ScaledTime();
  static double ScaledTimeAsDouble();
  static float UnscaledTime();
  // Real seconds since the engine started, read from the clock now.
  static float RealtimeSinceStartup();
  static double RealtimeSinceStartupAsDouble();
  // Scaled seconds since the last single scene load.
  static float TimeSinceLevelLoad();
  static std::int64_t FrameCount();

  // 0 (stopped) to 100; values outside are clamped.
  static float TimeScale();
  static void SetTimeScale(float scale);
  // Seconds per fixed update. 0 (or less) stops fixed updates until positive again.
  static float FixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float FixedTime();
  static bool InFixedTimeStep();
  // Upper bound of the scaled frame time; 0 means none.
  static float MaximumDeltaTime();
  static void SetMaximumDeltaTime(float seconds);
};

}  // namespace platform::engine
