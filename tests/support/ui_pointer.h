#pragma once

// Drives the UI's pointer through the engine's input, one frame per step.

#include "platform/engine/input.h"
#include "platform/engine/vector2.h"
#include "support/engine_driver.h"

namespace test_support {

// A press and release at a point within one frame: a tap.
inline void Tap(EngineDriver& driver, platform::engine::Vector2 at) {
  using platform::engine::Input;
  Input::FeedPointerPosition(at);
  Input::FeedPointer(0, true);
  driver.Frame();
  Input::FeedPointer(0, false);
  driver.Frame();
}

// Presses at `from`, moves to `to` in `steps` frames of `frameSeconds`, releases.
inline void Drag(EngineDriver& driver, platform::engine::Vector2 from, platform::engine::Vector2 to, int steps,
                 double frameSeconds = EngineDriver::kFrame) {
  using platform::engine::Input;
  Input::FeedPointerPosition(from);
  Input::FeedPointer(0, true);
  driver.Frame(frameSeconds);
  for (int i = 1; i <= steps; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(steps);
    Input::FeedPointerPosition({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    driver.Frame(frameSeconds);
  }
  Input::FeedPointer(0, false);
  driver.Frame(frameSeconds);
}

}  // namespace test_support
