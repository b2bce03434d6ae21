#pragma once

#include <cstdint>

namespace platform::engine {

namespace detail {
// Moves on whenever a read may find another value than before: another
// engine becomes current, or a table of values is cleared or handed over.
extern std::uint64_t g_localsEpoch;
int NewEngineLocalSlot();
// The running engine's value of `slot`, made by `make` on first use; without
// an engine (or once its locals are gone) the process's detached value.
void* EngineLocalValue(int slot, void* (*make)(), void (*destroy)(void*));
}  // namespace detail

// State that belongs to one engine rather than to the process: each engine
// (one client's world) gets its own T, made on first use and destroyed with
// that engine after its objects and routines have gone. Several engines can
// then run side by side in one process, each seeing only its own. Without an
// engine a detached T is used; the first engine to start while no other runs
// takes the detached values over, so what was set up before it is its own.
//
//   T& Registry() {
//     static EngineLocal<Registry> registry;
//     return *registry;
//   }
//
// Main thread only, like the engine.
template <class T>
class EngineLocal {
 public:
  EngineLocal() : slot_(detail::NewEngineLocalSlot()) {}
  EngineLocal(const EngineLocal&) = delete;
  EngineLocal& operator=(const EngineLocal&) = delete;

  T& Get() { return *static_cast<T*>(detail::EngineLocalValue(slot_, &Make, &Destroy)); }
  // The same, kept until the epoch moves: for reads on a hot path.
  T& Cached() {
    if (cached_ == nullptr || epoch_ != detail::g_localsEpoch) {
      cached_ = &Get();
      epoch_ = detail::g_localsEpoch;
    }
    return *cached_;
  }
  T& operator*() { return Get(); }
  T* operator->() { return &Get(); }

 private:
  static void* Make() { return new T(); }
  static void Destroy(void* p) { delete static_cast<T*>(p); }

  int slot_;
  T* cached_ = nullptr;
  std::uint64_t epoch_ = 0;
};

}  // namespace platform::engine
