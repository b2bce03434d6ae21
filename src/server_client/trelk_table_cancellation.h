#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace server_client {

// Raised by a wait that a cancellation ended.
class TrelkTableCanceledError : public std::runtime_error {
 public:
  TrelkTableCanceledError() : std::runtime_error("The operation was canceled.") {}
};

// Cancellation source of one table load. Cancel() runs the registered
// callbacks once; the flag can be read from any thread.
class TrelkTableCancellation {
 public:
  bool IsCancellationRequested() const { return cancelled_.load(std::memory_order_acquire); }

  void Cancel() {
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (cancelled_.exchange(true)) return;
      callbacks.swap(callbacks_);
    }
    for (auto& [id, callback] : callbacks) callback();
  }

  // Runs `callback` on Cancel(), or at once when already cancelled. Returns an
  // id for Unregister (0 when it ran at once).
  std::uint64_t Register(std::function<void()> callback) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!cancelled_.load()) {
        callbacks_.emplace_back(++lastId_, std::move(callback));
        return lastId_;
      }
    }
    callback();
    return 0;
  }

  void Unregister(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(callbacks_, [id](const auto& entry) { return entry.first == id; });
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks_;
  std::uint64_t lastId_ = 0;
};

using TrelkTableCancellationPtr = std::shared_ptr<TrelkTableCancellation>;

}  // namespace server_client
