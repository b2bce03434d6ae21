#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace server_client {

// An asynchronous table load: starts at once when called, runs on the thread
// that resumes it (the engine's main thread, through its dispatcher), and can
// be awaited by another TrelkTableTask. Dropping the task does not stop it.
class TrelkTableTask {
 public:
  struct State {
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> continuation;
  };

  struct promise_type {
    std::shared_ptr<State> state = std::make_shared<State>();

    TrelkTableTask get_return_object() { return TrelkTableTask(state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        std::shared_ptr<State> s = h.promise().state;
        h.destroy();
        s->done = true;
        auto next = std::exchange(s->continuation, {});
        return next ? next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { state->error = std::current_exception(); }
  };

  TrelkTableTask() = default;

  bool Valid() const { return static_cast<bool>(state_); }
  bool Done() const { return !state_ || state_->done; }
  // Ended by an error that escaped the load's own handlers.
  bool Faulted() const { return state_ && state_->error != nullptr; }

  // One awaiter at a time.
  bool await_ready() const noexcept { return Done(); }
  void await_suspend(std::coroutine_handle<> h) const noexcept { state_->continuation = h; }
  void await_resume() const {
    if (state_ && state_->error) std::rethrow_exception(state_->error);
  }

 private:
  explicit TrelkTableTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace server_client
