#include "core/coroutine_task.h"

#include <string_view>
#include <utility>

#include "platform/engine/component.h"
#include "platform/engine/log.h"

namespace core {

using platform::engine::Component;
using platform::engine::Log;
using platform::engine::Routine;

CoroutineTask::CoroutineTask(Routine routine, std::string id, ReleaseAction callback)
    : routine_(std::move(routine)), id_(std::move(id)), callback_(std::move(callback)) {}

CoroutineTask::~CoroutineTask() = default;

Routine CoroutineTask::Start(std::function<void()> onComplete, Component* host) {
  if (state_ != CoroutineState::Ready) {
    Log::Error("Unable to start coroutine in state: " + std::string(ToString(state_)));
    return Routine{};
  }
  state_ = CoroutineState::Running;
  // The task's routine runs beside the wrapper on the same host, so stopping
  // the host ends both. It starts first (its first step runs now) and so
  // steps before the wrapper in every frame: the wrapper sees it end in the
  // same frame.
  auto keep = shared_from_this();
  if (host && routine_.Valid()) inner_ = host->StartCoroutine(std::move(routine_));
  // Stopped during its first step (say, by restarting its own id): the
  // handle did not exist yet to be stopped then.
  if (state_ == CoroutineState::Finished) inner_.Stop();
  return Run(std::move(keep), std::move(onComplete));
}

Routine CoroutineTask::Run(std::shared_ptr<CoroutineTask> self, std::function<void()> onComplete) {
  while (self->inner_.IsRunning()) co_await self->inner_;
  // Stopped (Finished already) or failed (the host logged it; the task keeps
  // its state and its id): no release, no onComplete.
  if (self->state_ == CoroutineState::Finished || !self->inner_.Completed()) co_return;
  self->state_ = CoroutineState::Finished;
  self->Release();
  if (onComplete) onComplete();
}

void CoroutineTask::Release() {
  if (callback_) callback_(id_, this);
}

void CoroutineTask::Stop() {
  if (state_ == CoroutineState::Finished) return;
  // Keep this task alive while the release may drop the registry's share.
  auto keep = weak_from_this().lock();
  Release();
  state_ = CoroutineState::Finished;
  inner_.Stop();
}

namespace {

// Holds or releases a routine through its handle, when the engine offers it.
template <class Handle>
constexpr bool CanHold() {
  return requires(Handle h) { h.SetPaused(true); } || requires(Handle h) {
    h.Pause();
    h.Resume();
  };
}

template <class Handle>
void Hold(Handle& handle, bool paused) {
  if constexpr (requires { handle.SetPaused(paused); }) {
    handle.SetPaused(paused);
  } else if constexpr (requires {
                         handle.Pause();
                         handle.Resume();
                       }) {
    if (paused) handle.Pause();
    else handle.Resume();
  }
}

}  // namespace

const bool CoroutineTask::kCanHoldRoutines = CanHold<platform::engine::RoutineHandle>();

void CoroutineTask::Pause() {
  if (state_ != CoroutineState::Running) return;
  state_ = CoroutineState::Paused;
  Hold(inner_, true);
}

void CoroutineTask::SetState(CoroutineState state) {
  if (state == state_) return;
  switch (state) {
    case CoroutineState::Paused:
      if (state_ == CoroutineState::Running) return Pause();
      break;
    case CoroutineState::Running:
      if (state_ == CoroutineState::Paused) return Resume();
      break;
    case CoroutineState::Finished: return Stop();
    case CoroutineState::Ready: break;
  }
  Log::Error("Unable to set coroutine state " + std::string(ToString(state)) + " in state: " +
             std::string(ToString(state_)));
}

void CoroutineTask::Resume() {
  if (state_ != CoroutineState::Paused) return;
  state_ = CoroutineState::Running;
  Hold(inner_, false);
}

}  // namespace core
