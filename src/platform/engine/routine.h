#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::engine {

class Component;
class Routine;

// What a routine waits for. `co_await` one of these inside a Routine.
struct NextFrame {};
// Scaled game time: never ends while the time scale is 0.
struct WaitForSeconds {
  float seconds;
};
// Real time, whatever the time scale.
struct WaitForSecondsRealtime {
  float seconds;
};
namespace detail {

// g++ 12 destroys a temporary inside a co_await expression twice when it is a
// lambda holding anything with a destructor (a shared_ptr, a string, ...), or
// an aggregate with such a member. So a predicate with owning captures must be
// named before the co_await; a temporary lambda may only capture what needs no
// destructor (references, pointers, numbers).
template <class F>
constexpr bool kSafeAwaitPredicate =
    std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>;

template <class F>
concept PredicateCallable =
    !std::is_same_v<std::remove_cvref_t<F>, std::function<bool()>> && std::is_invocable_r_v<bool, F&>;

}  // namespace detail

// Tested once a frame, from the next frame on.
struct WaitUntil {
  WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  template <detail::PredicateCallable F>
  WaitUntil(F&& f) : predicate(std::forward<F>(f)) {
    static_assert(detail::kSafeAwaitPredicate<F>,
                  "name a predicate with owning captures before co_await (g++ 12 destroys it twice)");
  }
  std::function<bool()> predicate;
};
struct WaitWhile {
  WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
  template <detail::PredicateCallable F>
  WaitWhile(F&& f) : predicate(std::forward<F>(f)) {
    static_assert(detail::kSafeAwaitPredicate<F>,
                  "name a predicate with owning captures before co_await (g++ 12 destroys it twice)");
  }
  std::function<bool()> predicate;
};
// After the late updates of the current frame.
struct WaitForEndOfFrame {};

namespace detail {

enum class WaitKind : std::uint8_t {
  NextFrame,
  ScaledTime,
  RealTime,
  Until,
  While,
  EndOfFrame,
  Routine,
};

struct RoutineState;
void RetainRoutine(RoutineState* state);
void ReleaseRoutine(RoutineState* state);

}  // namespace detail

// A started routine. Holding one keeps nothing alive: it only lets the holder
// ask whether the routine still runs, stop it, or wait for it in another
// routine (`co_await handle;`).
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(detail::RoutineState* state);
  RoutineHandle(const RoutineHandle& other);
  RoutineHandle(RoutineHandle&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  RoutineHandle& operator=(RoutineHandle other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~RoutineHandle();

  // Started and neither ended nor stopped.
  bool IsRunning() const;
  // Ended by itself (not stopped, not failed).
  bool Completed() const;
  // Ends the routine; it is not stepped again. No effect once it has ended.
  void Stop();
  // A paused routine is not stepped; a timed wait still runs out meanwhile,
  // so it steps on the first frame after it is resumed.
  void SetPaused(bool paused);
  bool IsPaused() const;
  explicit operator bool() const { return state_ != nullptr; }
  friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) { return a.state_ == b.state_; }

  detail::RoutineState* State() const { return state_; }

 private:
  detail::RoutineState* state_ = nullptr;
};

// The coroutine type that components host:
//
//   Routine Blink() {
//     while (true) { Toggle(); co_await WaitForSeconds{0.5f}; }
//   }
//   StartCoroutine(Blink());
//
// A routine does nothing until a component starts it; starting runs its first
// step at once. Awaiting another Routine runs it nested on the same host and
// resumes when it ends; awaiting a RoutineHandle waits for that routine.
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct Awaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
  };

  struct promise_type {
    detail::RoutineState* state = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    // Every step starts as a next-frame wait, so this one has nothing to record.
    Awaiter await_transform(NextFrame) { return {}; }
    Awaiter await_transform(WaitForSeconds wait);
    Awaiter await_transform(WaitForSecondsRealtime wait);
    Awaiter await_transform(WaitUntil wait);
    Awaiter await_transform(WaitWhile wait);
    Awaiter await_transform(WaitForEndOfFrame);
    Awaiter await_transform(const RoutineHandle& other);
    Awaiter await_transform(Routine&& nested);
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  explicit operator bool() const { return Valid(); }
  // Gives up ownership of the coroutine frame (the engine takes it).
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

}  // namespace platform::engine
