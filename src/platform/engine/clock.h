#pragma once

#include <atomic>
#include <chrono>

namespace platform::engine {

// Monotonic seconds. Read from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
  // True when the clock moves by itself at real speed, so a thread can sleep
  // until a due time instead of watching the clock.
  virtual bool RunsInRealTime() const { return false; }
};

class RealClock final : public Clock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}
  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  bool RunsInRealTime() const override { return true; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Time moves only when told to; tests step the engine with it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(double start = 0.0) : now_(start) {}
  double Now() const override { return now_.load(std::memory_order_acquire); }
  void Advance(double seconds) {
    double cur = now_.load(std::memory_order_relaxed);
    while (!now_.compare_exchange_weak(cur, cur + seconds, std::memory_order_acq_rel)) {
    }
  }
  void Set(double seconds) { now_.store(seconds, std::memory_order_release); }

 private:
  std::atomic<double> now_;
};

}  // namespace platform::engine
