/*
 * Counts references to routine states, implements the handles that share them, and records what a
 * routine awaits. Each await_transform overload here writes the wait into the RoutineState before
 * the coroutine suspends; the Awaiter itself carries nothing. The scheduler later reads that
 * record to decide when to step the routine again. A promise without a state records nothing.
 */
#include "platform/engine/routine.h"

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform::engine {

namespace detail {

void RetainRoutine(RoutineState* state) { ++state->refs; }

void ReleaseRoutine(RoutineState* state) {
  if (--state->refs == 0) {
    // A finished routine has already given up its frame, so this covers a state released while it
    // still owns one.
    if (state->handle) state->handle.destroy();
    delete state;
  }
}

}  // namespace detail

// The counted reference keeps the state readable after the scheduler drops it, so a handle can
// still be asked how the routine ended.
RoutineHandle::RoutineHandle(detail::RoutineState* state) : state_(state) {
  if (state_) detail::RetainRoutine(state_);
}

RoutineHandle::RoutineHandle(const RoutineHandle& other) : state_(other.state_) {
  if (state_) detail::RetainRoutine(state_);
}

RoutineHandle::~RoutineHandle() {
  if (state_) detail::ReleaseRoutine(state_);
}

// A requested stop already counts as not running, even while the routine is still inside its last
// step.
bool RoutineHandle::IsRunning() const { return state_ && !state_->finished && !state_->stopRequested; }
void RoutineHandle::SetPaused(bool paused) {
  if (state_) state_->paused = paused;
}

bool RoutineHandle::IsPaused() const { return state_ && state_->paused; }

bool RoutineHandle::Completed() const { return state_ && state_->completed; }

void RoutineHandle::Stop() {
  detail::World* world = detail::CurrentWorld();
  if (world && state_) world->routineScheduler.StopRoutine(state_);
}

namespace {

detail::RoutineState* StateOf(Routine::promise_type& p) { return p.state; }

}  // namespace

Routine::Awaiter Routine::promise_type::await_transform(WaitForSeconds wait) {
  if (auto* st = StateOf(*this)) {
    detail::World* world = detail::CurrentWorld();
    st->wait = detail::WaitKind::ScaledTime;
    // The deadline is absolute: at time 10, waiting 0.5 seconds stores 10.5. Pausing the routine
    // does not move it.
    st->until = (world ? world->time : 0.0) + wait.seconds;
  }
  return {};
}

Routine::Awaiter Routine::promise_type::await_transform(WaitForSecondsRealtime wait) {
  if (auto* st = StateOf(*this)) {
    detail::World* world = detail::CurrentWorld();
    st->wait = detail::WaitKind::RealTime;
    st->until = (world ? world->RealNow() : 0.0) + wait.seconds;
  }
  return {};
}

Routine::Awaiter Routine::promise_type::await_transform(WaitUntil wait) {
  if (auto* st = StateOf(*this)) {
    st->wait = detail::WaitKind::Until;
    // Moved into the state because the predicate is tested on later frames, after the wait
    // parameter is gone.
    st->predicate = std::move(wait.predicate);
  }
  return {};
}

Routine::Awaiter Routine::promise_type::await_transform(WaitWhile wait) {
  if (auto* st = StateOf(*this)) {
    st->wait = detail::WaitKind::While;
    st->predicate = std::move(wait.predicate);
  }
  return {};
}

Routine::Awaiter Routine::promise_type::await_transform(WaitForEndOfFrame) {
  if (auto* st = StateOf(*this)) {
    detail::World* world = detail::CurrentWorld();
    st->wait = detail::WaitKind::EndOfFrame;
    // Stamped with the current frame, so a wait asked for during frame 7's update ends at the
    // close of frame 7. The flag below tells the scheduler that its end-of-frame pass has work.
    st->eofFrame = world ? world->frame : 0;
    if (world) world->routineScheduler.anyEndOfFrameWait = true;
  }
  return {};
}

Routine::Awaiter Routine::promise_type::await_transform(const RoutineHandle& other) {
  if (auto* st = StateOf(*this)) {
    st->wait = detail::WaitKind::Routine;
    if (st->awaited) detail::ReleaseRoutine(st->awaited);
    st->awaited = other.State();
    // The reference keeps the awaited state alive until this routine steps again. An empty handle
    // leaves awaited null, which the scheduler treats as ready.
    if (st->awaited) detail::RetainRoutine(st->awaited);
  }
  return {};
}

Routine::Awaiter Routine::promise_type::await_transform(Routine&& nested) {
  auto* st = StateOf(*this);
  detail::World* world = detail::CurrentWorld();
  if (!st || !world) return {};
  // The child takes its first step inside this call and may already be finished on return; the
  // parent still suspends and goes on in a later pass. Passing st as parent makes stopping the
  // parent stop the child too. If the start is refused, the handle is empty and the parent does
  // not get stuck.
  RoutineHandle child = world->routineScheduler.StartRoutine(st->host, std::move(nested), st);
  st->wait = detail::WaitKind::Routine;
  if (st->awaited) detail::ReleaseRoutine(st->awaited);
  st->awaited = child.State();
  if (st->awaited) detail::RetainRoutine(st->awaited);
  return {};
}

}  // namespace platform::engine
