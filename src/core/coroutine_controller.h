#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/coroutine_task.h"
#include "platform/engine/routine.h"

namespace core {

class CoroutineManager;

// The process-wide runner of routines on two persistent hosts: the stoppable
// one, whose routines StopAllCoroutines ends, and the free one, whose
// routines survive it. At most one task is registered under an id; starting
// a task under a registered id stops the one there. Main thread only.
//
// The hosts are created on first use in the running engine; an engine made
// later gets a fresh runner.
class CoroutineController {
 public:
  using TaskPtr = std::shared_ptr<CoroutineTask>;
  using Action = std::function<void()>;
  using Predicate = std::function<bool()>;

  // Null when the host is gone (nothing logged) or the routine is empty
  // ("Coroutine is null"). An empty id registers nothing and stops nothing.
  static TaskPtr StartCoroutine(platform::engine::Routine routine, const std::string& id = {},
                                Action onComplete = nullptr);
  // On the free host; never registered, untouched by StopAllCoroutines.
  static TaskPtr StartFreeCoroutine(platform::engine::Routine routine, Action onComplete = nullptr);
  // Stops every group, clears the registry and ends every routine of the
  // stoppable host (their tasks keep their state; no callbacks).
  static void StopAllCoroutines();
  // Drops the registry entry under a non-empty id.
  static void Remove(const std::string& id);
  // The task registered under the id, or null.
  static TaskPtr Find(const std::string& id);

  // One-shot waits started like StartCoroutine; a null method is skipped.
  static TaskPtr WaitForSeconds(Action method, float time, const std::string& id = {},
                                Action onComplete = nullptr);
  static TaskPtr WaitForRealSeconds(Action method, float time, const std::string& id = {},
                                    Action onComplete = nullptr);
  static TaskPtr WaitUntil(Action method, Predicate predicate, const std::string& id = {},
                           Action onComplete = nullptr);
  static TaskPtr WaitWhile(Action method, Predicate predicate, const std::string& id = {},
                           Action onComplete = nullptr);
  static TaskPtr WaitEndOfFrame(Action method, const std::string& id = {}, Action onComplete = nullptr);

  // Queued groups: the routines of a group run one after another.
  static void AddCoroutineToQueue(platform::engine::Routine routine, const std::string& group);
  static void StopQueuedGroup(const std::string& group);
  static void StopQueuedGroups();

  // Packed groups: the routines run side by side; onComplete gets the group
  // name once all have ended. A group name stays taken until StopWhenAllGroups.
  static void WhenAll(std::vector<platform::engine::Routine> routines, const std::string& group,
                      std::function<void(const std::string&)> onComplete);
  static void StopWhenAllGroup(const std::string& group);
  static void StopWhenAllGroups();

  // The hosts, or null when gone (created on first use).
  static CoroutineManager* StoppableHost();
  static CoroutineManager* FreeHost();

  // Forgets every task and group and the hosts (tests; a new engine).
  static void Reset();

 private:
  struct QueuedGroup;
  struct PackedGroup;
  static std::map<std::string, QueuedGroup>& Queued();
  static std::map<std::string, PackedGroup>& Packed();

  static TaskPtr StartOnStoppable(platform::engine::Routine routine, const std::string& id,
                                  Action onComplete);
  static void Release(const std::string& id, const CoroutineTask* task);
  static platform::engine::Routine ProcessQueue(std::string group);
  static platform::engine::Routine ProcessPack(std::string group,
                                               std::function<void(const std::string&)> onComplete);
};

}  // namespace core
