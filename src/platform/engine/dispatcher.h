#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::engine {

class Clock;

// Work queue run on the main thread once a frame, at the end of the frame.
// Post from any thread. Work posted while the queue runs goes to the next
// frame; delayed work runs in the first frame whose real time has reached
// its due time.
class MainThreadDispatcher {
 public:
  using Work = std::function<void()>;

  explicit MainThreadDispatcher(const Clock* clock);
  ~MainThreadDispatcher();
  MainThreadDispatcher(const MainThreadDispatcher&) = delete;
  MainThreadDispatcher& operator=(const MainThreadDispatcher&) = delete;

  // The current engine's dispatcher; nullptr when no engine runs. Safe from
  // any thread; keep the pointer to post after the engine is gone (the work
  // is then dropped).
  static std::shared_ptr<MainThreadDispatcher> Main();

  void Post(Work work);
  void PostDelayed(double realSeconds, Work work);

  // `co_await dispatcher->SwitchToMainThread();` resumes the coroutine on the
  // main thread in a later frame, whatever thread it runs on now.
  struct SwitchAwaiter {
    MainThreadDispatcher* dispatcher;
    double delay;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
  };
  SwitchAwaiter SwitchToMainThread() { return {this, 0.0}; }
  SwitchAwaiter Delay(double realSeconds) { return {this, realSeconds}; }

  // Runs what is due. Called by the engine on the main thread.
  void RunPending();
  // Stops accepting work and drops what is queued (engine shut-down).
  void Close();
  std::size_t PendingCount() const;

 private:
  struct Delayed {
    double due;
    std::uint64_t seq;
    Work work;
  };
  const Clock* clock_;
  mutable std::mutex mutex_;
  std::vector<Work> queue_;
  std::vector<Work> running_;
  std::vector<Delayed> delayed_;
  std::uint64_t seq_ = 0;
  bool closed_ = false;
};

}  // namespace platform::engine
