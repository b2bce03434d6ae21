#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/coroutine_state.h"
#include "platform/engine/routine.h"

namespace platform::engine {
class Component;
}

namespace core {

// One run of one routine on a runner host. Shared between the runner's id
// registry and callers that keep it to stop it later.
class CoroutineTask : public std::enable_shared_from_this<CoroutineTask> {
 public:
  // Called with the id when the task ends or is stopped. The task passes
  // itself so that the runner releases the id only while it still names it.
  using ReleaseAction = std::function<void(const std::string& id, const CoroutineTask* task)>;

  CoroutineTask(platform::engine::Routine routine, std::string id, ReleaseAction callback);
  ~CoroutineTask();
  CoroutineTask(const CoroutineTask&) = delete;
  CoroutineTask& operator=(const CoroutineTask&) = delete;

  CoroutineState State() const { return state_; }
  // Writing the state acts: Paused holds the routine (as Pause), Running
  // from Paused lets it go (as Resume), Finished ends it and releases its id
  // (as Stop). Any other change is refused with a log line.
  void SetState(CoroutineState state);
  const std::string& Id() const { return id_; }

  // Starts the task's own routine on `host` (its first step runs now) and
  // gives the wrapper to hand to `host->StartCoroutine` at once: it waits for
  // the routine to end and then finishes the task. A task that is not Ready
  // logs and gives an empty routine.
  platform::engine::Routine Start(std::function<void()> onComplete, platform::engine::Component* host);

  // Ends the task: the routine is not stepped again, its onComplete is never
  // called. Nothing once Finished.
  void Stop();
  // Running -> Paused and back; other states are left alone. While paused
  // the task's routine is held: it is not stepped (its current wait still
  // runs out), and it steps again from the first frame after Resume. Holding
  // needs the engine to hold a routine by its handle (kCanHoldRoutines);
  // without that only the state moves.
  void Pause();
  void Resume();
  static const bool kCanHoldRoutines;

 private:
  static platform::engine::Routine Run(std::shared_ptr<CoroutineTask> self,
                                       std::function<void()> onComplete);
  void Release();

  CoroutineState state_ = CoroutineState::Ready;
  platform::engine::Routine routine_;
  std::string id_;
  ReleaseAction callback_;
  platform::engine::RoutineHandle inner_;
};

}  // namespace core
