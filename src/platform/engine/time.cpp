/*
 * Answers time queries from the fields of the current World, which the frame loop updates, and
 * writes the time scale, fixed step and frame limit back into it. The world is looked up anew on
 * each call, so nothing is cached here and a missing world gives the fallback value. Running
 * totals stay double in the world and are narrowed to float only on return.
 */
#include "platform/engine/time.h"

#include <algorithm>

#include "platform/engine/world.h"

namespace platform::engine {
namespace {
detail::World* W() { return detail::CurrentWorld(); }
}  // namespace

float Time::DeltaTime() {
  auto* w = W();
  if (!w) return 0.0f;
  return w->inFixedStep ? w->fixedDeltaTime : w->deltaTime;
}
float Time::UnscaledDeltaTime() { return W() ? W()->unscaledDeltaTime : 0.0f; }
float Time::ScaledTime() { return W() ? static_cast<float>(W()->time) : 0.0f; }
double Time::ScaledTimeAsDouble() { return W() ? W()->time : 0.0; }
float Time::UnscaledTime() { return W() ? static_cast<float>(W()->unscaledTime) : 0.0f; }
float Time::RealtimeSinceStartup() { return W() ? static_cast<float>(W()->RealNow()) : 0.0f; }
double Time::RealtimeSinceStartupAsDouble() { return W() ? W()->RealNow() : 0.0; }
// Subtracted in double before narrowing, so short spans keep float precision even late in a long
// run.
float Time::TimeSinceLevelLoad() { return W() ? static_cast<float>(W()->time - W()->levelLoadTime) : 0.0f; }
std::int64_t Time::FrameCount() { return W() ? W()->frame : 0; }
// Without a world this is 1, normal speed, not 0.
float Time::TimeScale() { return W() ? W()->timeScale : 1.0f; }
void Time::SetTimeScale(float scale) {
  if (!W()) return;
  if (!(scale > 0.0f)) scale = 0.0f;  // negative and NaN stop time
  W()->timeScale = std::min(scale, 100.0f);
}
float Time::FixedDeltaTime() { return W() ? W()->fixedDeltaTime : 0.0f; }
void Time::SetFixedDeltaTime(float seconds) {
  if (!W()) return;
  W()->fixedDeltaTime = seconds > 0.0f ? seconds : 0.0f;
}
float Time::FixedTime() { return W() ? static_cast<float>(W()->fixedTime) : 0.0f; }
bool Time::InFixedTimeStep() { return W() && W()->inFixedStep; }
float Time::MaximumDeltaTime() { return W() ? W()->maximumDeltaTime : 0.0f; }
void Time::SetMaximumDeltaTime(float seconds) {
  if (W()) W()->maximumDeltaTime = seconds > 0.0f ? seconds : 0.0f;
}

}  // namespace platform::engine
