#pragma once

#include <functional>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"

namespace app {

// One frame on the fixed clock. Engine time never runs ahead of real time
// while the game waits on the network (a connect, a transfer, a request
// without its answer): the client's time-outs are engine time, and a
// loopback answer takes real time. Nor while something holds real time (a
// realtime room shared with other processes). Otherwise frames run unpaced.
class FrameDriver {
 public:
  static constexpr double kStep = 1.0 / 60.0;
  // `fixed` null: the engine runs on the real clock, paced to the frame rate.
  FrameDriver(platform::engine::Engine& engine, platform::engine::FakeClock* fixed);
  void Frame();
  // Around every frame: before it (the window's input) and after it (drawing).
  // Frames on the fixed clock then also keep to real time, as a person plays.
  void SetPresenter(std::function<void()> before, std::function<void()> after);
  long Frames() const { return frames_; }

 private:
  void KeepToRealTime(double step);

  platform::engine::Engine& engine_;
  platform::engine::FakeClock* fixed_;
  long frames_ = 0;
  std::function<void()> before_, after_;
  double nextRealFrame_ = -1.0;
};

}  // namespace app
