#include "app/frame_driver.h"

#include <chrono>
#include <thread>

#include "platform/engine/application.h"
#include "platform/net/net_activity.h"

namespace app {

namespace en = platform::engine;

namespace {

double RealNow() {
  using C = std::chrono::steady_clock;
  static const C::time_point start = C::now();
  return std::chrono::duration<double>(C::now() - start).count();
}

}  // namespace

FrameDriver::FrameDriver(en::Engine& engine, en::FakeClock* fixed) : engine_(engine), fixed_(fixed) {}

void FrameDriver::SetPresenter(std::function<void()> before, std::function<void()> after) {
  before_ = std::move(before);
  after_ = std::move(after);
}

void FrameDriver::Frame() {
  const int fps = en::Application::TargetFrameRate();
  const double step = 1.0 / (fps > 0 ? fps : 60);
  if (before_) before_();
  if (fixed_) {
    // Waits for the answer, at most a frame of real time, so time-outs still
    // run out (no faster than real time) when nothing comes; while others run
    // on real time beside the game, every frame takes its real time.
    if (platform::net::NetActivity::Pending() > 0 || platform::net::NetActivity::RealTimeHolds() > 0)
      platform::net::NetActivity::WaitIdle(step);
    fixed_->Advance(step);
    engine_.Step();
    if (after_) {
      after_();
      KeepToRealTime(step);
    }
  } else {
    engine_.Step();
    if (after_) after_();
    KeepToRealTime(step);
  }
  ++frames_;
}

void FrameDriver::KeepToRealTime(double step) {
  const double now = RealNow();
  if (nextRealFrame_ < 0.0) nextRealFrame_ = now;
  nextRealFrame_ += step;
  if (nextRealFrame_ > now)
    std::this_thread::sleep_for(std::chrono::duration<double>(nextRealFrame_ - now));
  else
    nextRealFrame_ = now;  // running late: do not try to catch up
}

}  // namespace app
