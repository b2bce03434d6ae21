#include "platform/engine/routine.h"

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform::engine {

namespace detail {

void RetainRoutine(RoutineState* state) { ++state->refs; }

void ReleaseRoutine(RoutineState* state) {
  if (--state->refs == 0) {
    if (state->handle) state->handle.destroy();
    delete state;
  }
}

}  // namespace detail

RoutineHandle::RoutineHandle(detail::RoutineState* state) : state_(state) {
  if (state_) detail::RetainRoutine(state_);
}

RoutineHandle::RoutineHandle(const RoutineHandle& other) : state_(other.state_) {
  if (state_) detail::RetainRoutine(state_);
}

RoutineHandle::~RoutineHandle() {
  if (state_) detail::ReleaseRoutine(state_);
}

bool RoutineHandle::IsRunning() const { return state_ && !state_->finished && !state_->stopRequested; }
void RoutineHandle::SetPaused(bool paused) {
  if (state_) state_->paused = paused;
}

bool RoutineHandle::IsPaused() const { return state_ && state_->paused; }

bool RoutineHandle::Completed() const { return state_ && state_->completed; }

void RoutineHandle::Stop() {
  detail::World* world = detail::CurrentWorld();
  if (world && state_) world->StopRoutine(state_);
}

namespace {

detail::RoutineState* StateOf(Routine::promise_type& p) { return p.state; }

}  // namespace

Routine::Awaiter Routine::promise_type::await_transform(WaitForSeconds wait) {
  if (auto* st = StateOf(*this)) {
    detail::World* world = detail::CurrentWorld();
    st->wait = detail::WaitKind::ScaledTime;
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
    st->eofFrame = world ? world->frame : 0;
    if (world) world->anyEndOfFrameWait = true;
  }
  return {};
}

Routine::Awaiter Routine::promise_type::await_transform(const RoutineHandle& other) {
  if (auto* st = StateOf(*this)) {
    st->wait = detail::WaitKind::Routine;
    if (st->awaited) detail::ReleaseRoutine(st->awaited);
    st->awaited = other.State();
    if (st->awaited) detail::RetainRoutine(st->awaited);
  }
  return {};
}

Routine::Awaiter Routine::promise_type::await_transform(Routine&& nested) {
  auto* st = StateOf(*this);
  detail::World* world = detail::CurrentWorld();
  if (!st || !world) return {};
  RoutineHandle child = world->StartRoutine(st->host, std::move(nested), st);
  st->wait = detail::WaitKind::Routine;
  if (st->awaited) detail::ReleaseRoutine(st->awaited);
  st->awaited = child.State();
  if (st->awaited) detail::RetainRoutine(st->awaited);
  return {};
}

namespace detail {

RoutineHandle World::StartRoutine(Component* host, Routine routine, RoutineState* parent) {
  if (!routine.Valid() || !host) return {};
  if (!host->IsAlive() || host->destroying_ || !host->GetGameObject()->ActiveInHierarchy()) {
    Log::Error("Coroutine couldn't be started because the game object '" + host->Name() +
               "' is inactive!");
    return {};
  }
  auto* st = new RoutineState;  // refs = 1: the world's list
  st->handle = routine.Release();
  st->handle.promise().state = st;
  st->host = host;
  st->parent = parent;
  if (parent) {
    if (parent->child && !parent->child->finished) StopRoutine(parent->child);
    parent->child = st;
  }
  ++host->routineCount_;
  routines.push_back(st);
  RoutineHandle handle(st);
  ResumeRoutine(st);
  return handle;
}

void World::ResumeRoutine(RoutineState* st) {
  st->lastStepFrame = frame;
  st->running = true;
  // Only these waits hold anything (the rest keep to the state's first line).
  if (st->wait == WaitKind::Until || st->wait == WaitKind::While) {
    st->predicate = nullptr;
  } else if (st->wait == WaitKind::Routine && st->awaited) {
    ReleaseRoutine(st->awaited);
    st->awaited = nullptr;
  }
  // A step that awaits nothing else waits for the next frame.
  st->wait = WaitKind::NextFrame;
  st->handle.resume();
  st->running = false;
  if (st->stopRequested || st->handle.done()) EndStep(st);
}

void World::EndStep(RoutineState* st) {
  if (st->stopRequested) {
    FinishRoutine(st);
    return;
  }
  if (std::exception_ptr error = st->handle.promise().error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      LogFailure("a routine", e.what());
    } catch (...) {
      LogFailure("a routine", "unknown failure");
    }
  } else {
    st->completed = true;
  }
  FinishRoutine(st);
}

void World::StopRoutine(RoutineState* st) {
  if (st->finished || st->stopRequested) return;
  st->stopRequested = true;
  if (st->child && !st->child->finished) StopRoutine(st->child);
  // A routine cannot end its own frame while it runs: it ends when it yields.
  if (!st->running) FinishRoutine(st);
}

void World::FinishRoutine(RoutineState* st) {
  if (st->finished) return;
  st->finished = true;
  if (st->child && !st->child->finished) StopRoutine(st->child);
  st->child = nullptr;
  if (st->parent && st->parent->child == st) st->parent->child = nullptr;
  st->parent = nullptr;
  if (st->host) {
    --st->host->routineCount_;
    st->host = nullptr;
  }
  st->predicate = nullptr;
  if (st->awaited) {
    ReleaseRoutine(st->awaited);
    st->awaited = nullptr;
  }
  // Destroying the frame runs the routine's destructors, which may start or
  // stop other routines: do it last.
  Routine::Handle h = std::exchange(st->handle, {});
  routinesFinished = true;
  if (h) h.destroy();
}

void World::StopRoutinesOf(Component* host) {
  if (host->routineCount_ <= 0) return;
  for (std::size_t i = 0; i < routines.size(); ++i) {
    RoutineState* st = routines[i];
    if (st->host == host && !st->finished) StopRoutine(st);
  }
}

void World::RunRoutines() {
  const std::size_t n = routines.size();
  const double realNow = RealNow();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineState* st = routines[i];
    if (st->finished || st->running || st->paused || st->lastStepFrame == frame) continue;
    bool ready = false;
    try {
      switch (st->wait) {
        case WaitKind::NextFrame: ready = true; break;
        case WaitKind::ScaledTime: ready = time >= st->until; break;
        case WaitKind::RealTime: ready = realNow >= st->until; break;
        case WaitKind::Until: ready = !st->predicate || st->predicate(); break;
        case WaitKind::While: ready = !st->predicate || !st->predicate(); break;
        case WaitKind::EndOfFrame: ready = false; break;
        case WaitKind::Routine: ready = !st->awaited || st->awaited->finished; break;
      }
    } catch (const std::exception& e) {
      LogFailure("a routine's wait", e.what());
      StopRoutine(st);
      continue;
    }
    if (ready && !st->finished) ResumeRoutine(st);
  }
  if (routinesFinished) {
    routinesFinished = false;
    std::size_t j = 0;
    for (std::size_t i = 0; i < routines.size(); ++i) {
      if (routines[i]->finished) ReleaseRoutine(routines[i]);
      else routines[j++] = routines[i];
    }
    routines.resize(j);
  }
}

void World::RunEndOfFrameRoutines() {
  if (!anyEndOfFrameWait) return;
  anyEndOfFrameWait = false;  // waits asked for from here on set it again
  const std::size_t n = routines.size();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineState* st = routines[i];
    if (st->finished || st->running || st->paused || st->wait != WaitKind::EndOfFrame ||
        st->eofFrame > frame)
      continue;
    ResumeRoutine(st);
    // A wait asked for during this pass runs at the next frame's end.
    if (!st->finished && st->wait == WaitKind::EndOfFrame) st->eofFrame = frame + 1;
  }
}

}  // namespace detail
}  // namespace platform::engine
