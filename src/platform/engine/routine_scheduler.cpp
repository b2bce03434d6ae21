/*
 * Starts, steps and ends the coroutines that components host. StartRoutine runs the first step at
 * once, RunRoutines then polls the waits, and RunEndOfFrameRoutines resumes those waiting for the
 * frame's end. Every ending goes through FinishRoutine, which marks the state but leaves it in the
 * list, because routine code can call back into the scheduler while a loop is using its indices.
 * RunRoutines removes finished entries after its pass, and StopAll empties the list. The list owns
 * one reference per state, while parent and child pointers are uncounted and must be cut when a
 * routine finishes.
 */
#include "platform/engine/routine_scheduler.h"

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/guard.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace detail {

RoutineHandle RoutineScheduler::StartRoutine(Component* host, Routine routine, RoutineState* parent) {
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
    // A parent has one nested child at a time, so an unfinished earlier one is stopped before its
    // link is overwritten.
    if (parent->child && !parent->child->finished) StopRoutine(parent->child);
    parent->child = st;
  }
  ++host->routineCount_;
  routines.push_back(st);
  // Takes a second reference before the first step, so the state outlives that step even if the
  // list lets go of it meanwhile.
  RoutineHandle handle(st);
  ResumeRoutine(st);
  return handle;
}

void RoutineScheduler::ResumeRoutine(RoutineState* st) {
  // Keeps RunRoutines from stepping the routine again in this frame, for example when it was
  // started just before the pass.
  st->lastStepFrame = world.frame;
  // While this is set, a stop request from inside the step is only recorded; EndStep acts on it
  // after the frame has yielded.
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
  // Runs to the next co_await or the end. The old wait has to be cleared first, because the step
  // writes its new wait into the same fields.
  st->handle.resume();
  st->running = false;
  if (st->stopRequested || st->handle.done()) EndStep(st);
}

void RoutineScheduler::EndStep(RoutineState* st) {
  // A stop wins over reaching the end, so a routine that stops itself and then returns does not
  // count as completed.
  if (st->stopRequested) {
    FinishRoutine(st);
    return;
  }
  if (std::exception_ptr error = st->handle.promise().error) {
    try {
      // Rethrown only to get at the message. The failure is logged and completed stays false.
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

void RoutineScheduler::StopRoutine(RoutineState* st) {
  if (st->finished || st->stopRequested) return;
  st->stopRequested = true;
  // Stopping passes down the chain of nested routines, so a child does not run on after its
  // parent.
  if (st->child && !st->child->finished) StopRoutine(st->child);
  // A routine cannot end its own frame while it runs: it ends when it yields.
  if (!st->running) FinishRoutine(st);
}

// Clears the links, the host count and the awaited reference before the frame goes. Setting
// finished first makes a repeated call return at once.
void RoutineScheduler::FinishRoutine(RoutineState* st) {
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
  // Asks RunRoutines to compact the list. The handle was emptied above, so neither a nested call
  // nor the final release can destroy the frame again.
  routinesFinished = true;
  if (h) h.destroy();
}

void RoutineScheduler::StopRoutinesOf(Component* host) {
  if (host->routineCount_ <= 0) return;
  // Walks by index and rereads the size, since destroying a frame may start routines and grow the
  // vector. New ones on the same host are stopped as well.
  for (std::size_t i = 0; i < routines.size(); ++i) {
    RoutineState* st = routines[i];
    if (st->host == host && !st->finished) StopRoutine(st);
  }
}

void RoutineScheduler::RunRoutines() {
  // The count is fixed up front: routines started during the pass have already taken their first
  // step and wait for a later one. Times are read once, so the waits compare against the same
  // clock.
  const std::size_t n = routines.size();
  const double realNow = world.RealNow();
  const double time = world.time;
  const std::int64_t frame = world.frame;
  for (std::size_t i = 0; i < n; ++i) {
    RoutineState* st = routines[i];
    if (st->finished || st->running || st->paused || st->lastStepFrame == frame) continue;
    bool ready = false;
    try {
      switch (st->wait) {
        case WaitKind::NextFrame: ready = true; break;
        // With until at 10.5, a pass at time 10.4 leaves the routine waiting and one at 10.6 steps
        // it.
        case WaitKind::ScaledTime: ready = time >= st->until; break;
        case WaitKind::RealTime: ready = realNow >= st->until; break;
        case WaitKind::Until: ready = !st->predicate || st->predicate(); break;
        case WaitKind::While: ready = !st->predicate || !st->predicate(); break;
        case WaitKind::EndOfFrame: ready = false; break;
        // finished is set however the awaited routine ended, so a stopped or failed one also lets
        // the waiter go on.
        case WaitKind::Routine: ready = !st->awaited || st->awaited->finished; break;
      }
    } catch (const std::exception& e) {
      LogFailure("a routine's wait", e.what());
      StopRoutine(st);
      continue;
    }
    // The predicate may itself have stopped this routine, so finished is checked again.
    if (ready && !st->finished) ResumeRoutine(st);
  }
  if (routinesFinished) {
    routinesFinished = false;
    std::size_t j = 0;
    for (std::size_t i = 0; i < routines.size(); ++i) {
      // Compacts in place and keeps the order: A, finished B, C becomes A, C with j = 2. A state
      // that a handle still refers to stays allocated.
      if (routines[i]->finished) ReleaseRoutine(routines[i]);
      else routines[j++] = routines[i];
    }
    routines.resize(j);
  }
}

void RoutineScheduler::RunEndOfFrameRoutines() {
  if (!anyEndOfFrameWait) return;
  anyEndOfFrameWait = false;  // waits asked for from here on set it again
  const std::int64_t frame = world.frame;
  const std::size_t n = routines.size();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineState* st = routines[i];
    // The eofFrame test holds back waits stamped for a later frame: one renewed during frame 7's
    // pass is stamped 8.
    if (st->finished || st->running || st->paused || st->wait != WaitKind::EndOfFrame ||
        st->eofFrame > frame)
      continue;
    ResumeRoutine(st);
    // A wait asked for during this pass runs at the next frame's end.
    if (!st->finished && st->wait == WaitKind::EndOfFrame) st->eofFrame = frame + 1;
  }
}

void RoutineScheduler::StopAll() {
  // Stops everything before releasing anything, because stopping one routine can touch the states
  // of its parent and child. The size is reread to catch routines started by destructors along the
  // way.
  for (std::size_t i = 0; i < routines.size(); ++i)
    if (!routines[i]->finished) StopRoutine(routines[i]);
  for (auto* st : routines) ReleaseRoutine(st);
  routines.clear();
}

}  // namespace detail
}  // namespace platform::engine
