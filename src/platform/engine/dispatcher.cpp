/*
 * Queues work from any thread and runs it on the thread that calls RunPending. Immediate and
 * delayed work wait in separate lists under one mutex, which is released before any work runs, so
 * work may itself post. A second mutex guards the process-wide pointer to the main dispatcher,
 * handed out as a shared pointer so that a holder keeps the object alive.
 */
#include "platform/engine/dispatcher.h"

#include <algorithm>

#include "platform/engine/clock.h"
#include "platform/engine/log.h"

namespace platform::engine {
namespace {

std::mutex g_mainMutex;
std::shared_ptr<MainThreadDispatcher> g_main;

}  // namespace

void SetMainDispatcher(std::shared_ptr<MainThreadDispatcher> dispatcher) {
  std::lock_guard lock(g_mainMutex);
  g_main = std::move(dispatcher);
}

std::shared_ptr<MainThreadDispatcher> MainThreadDispatcher::Main() {
  std::lock_guard lock(g_mainMutex);
  return g_main;
}

MainThreadDispatcher::MainThreadDispatcher(const Clock* clock) : clock_(clock) {}
MainThreadDispatcher::~MainThreadDispatcher() = default;

void MainThreadDispatcher::Post(Work work) {
  if (!work) return;
  std::lock_guard lock(mutex_);
  if (closed_) return;
  queue_.push_back(std::move(work));
}

void MainThreadDispatcher::PostDelayed(double realSeconds, Work work) {
  if (!work) return;
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // A negative delay counts as zero, yet the work still waits for the next RunPending. The
  // sequence number keeps posting order among equal due times.
  double due = clock_->Now() + (realSeconds > 0 ? realSeconds : 0.0);
  delayed_.push_back({due, ++seq_, std::move(work)});
}

void MainThreadDispatcher::SwitchAwaiter::await_suspend(std::coroutine_handle<> h) const {
  if (delay > 0) dispatcher->PostDelayed(delay, [h] { h.resume(); });
  else dispatcher->Post([h] { h.resume(); });
}

void MainThreadDispatcher::RunPending() {
  std::vector<Delayed> due;
  {
    std::lock_guard lock(mutex_);
    // Posts made while the work runs land in the emptied queue_ and wait for the next call, so
    // work that reposts itself cannot hold up the frame.
    running_.swap(queue_);
    if (!delayed_.empty()) {
      double now = clock_->Now();
      // Entries not yet due move to the front and stay. With now = 2, dues of 1, 3 and 2 leave 3
      // behind and run 1, then 2; the sort is needed because partition does not keep order.
      auto split = std::partition(delayed_.begin(), delayed_.end(),
                                  [now](const Delayed& d) { return d.due > now; });
      std::move(split, delayed_.end(), std::back_inserter(due));
      delayed_.erase(split, delayed_.end());
    }
  }
  std::sort(due.begin(), due.end(), [](const Delayed& a, const Delayed& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  auto run = [](Work& w) {
    try {
      w();
    } catch (const std::exception& e) {
      Log::Error(std::string("Failure in posted work: ") + e.what());
    } catch (...) {
      Log::Error("Failure in posted work");
    }
  };
  for (auto& w : running_) run(w);
  running_.clear();
  for (auto& d : due) run(d.work);
}

void MainThreadDispatcher::Close() {
  std::vector<Work> dropQueue;
  std::vector<Delayed> dropDelayed;
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the swaps, so no post can slip in after the queues are emptied.
    closed_ = true;
    dropQueue.swap(queue_);
    dropDelayed.swap(delayed_);
  }
  // Destroyed outside the lock: captured state may post again.
}

std::size_t MainThreadDispatcher::PendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + delayed_.size();
}

}  // namespace platform::engine
