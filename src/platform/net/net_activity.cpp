/*
 * Keeps two process-wide counts under one mutex, pending network work and real-time holds, and
 * lets WaitIdle sleep until both are zero, woken by whichever of End and ReleaseRealTime clears
 * the last of them.
 */
#include "platform/net/net_activity.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::net {

namespace {

struct State {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t pending = 0;
  std::size_t holds = 0;
};

// Never destroyed: network threads may still end their work during exit.
State& Shared() {
  static State* state = new State();
  return *state;
}

}  // namespace

void NetActivity::Begin() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  ++s.pending;
}

void NetActivity::End() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  // The test for zero keeps an unmatched End from wrapping the unsigned count.
  if (s.pending > 0 && --s.pending == 0 && s.holds == 0) s.idle.notify_all();
}

void NetActivity::HoldRealTime() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  ++s.holds;
}

void NetActivity::ReleaseRealTime() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  if (s.holds > 0 && --s.holds == 0 && s.pending == 0) s.idle.notify_all();
}

std::size_t NetActivity::RealTimeHolds() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.holds;
}

std::size_t NetActivity::Pending() {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.pending;
}

bool NetActivity::WaitIdle(double seconds) {
  State& s = Shared();
  std::unique_lock lock(s.mutex);
  // A negative time counts as 0, which makes this a check without a wait.
  return s.idle.wait_for(lock, std::chrono::duration<double>(seconds < 0.0 ? 0.0 : seconds),
                         [&] { return s.pending == 0 && s.holds == 0; });
}

}  // namespace platform::net
