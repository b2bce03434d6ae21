/*
 * Runs engine routines as tasks on two hosts and keeps three maps: tasks by id, queued groups and
 * packed groups. A start on the stoppable host wraps the routine in a task, stops the task holding
 * the same id, registers the new one and only then runs it. Groups share that registry: a queue
 * enters its current item under the group name, a pack enters its processor under the group name
 * and its members under indexed names. The runner must be set up before a map is filled, because
 * setting it up for a new engine clears all three.
 */
#include "core/coroutine_controller.h"

#include <utility>

#include "core/coroutine_manager.h"
#include "platform/engine/dispatcher.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace core {

namespace engine = platform::engine;
using engine::Log;
using engine::Routine;
using engine::RoutineHandle;

// The waiting routines of a group and the handle of the ProcessQueue run that drains them. Whether
// that handle is running decides if an added routine is only appended or starts a new drain.
struct CoroutineController::QueuedGroup {
  std::deque<Routine> queue;
  RoutineHandle processor;
};

struct CoroutineController::PackedGroup {
  std::vector<Routine> routines;
  // Registry keys of the members, one per routine, in list order.
  std::vector<std::string> memberIds;
  // Set by StopWhenAllGroup while the entry stays in the map, so a pack that is still starting its
  // members sees it and quits.
  bool stopped = false;
};

namespace {

struct RunnerState {
  // Tells the engine the runner was set up for: a later engine gets fresh hosts.
  std::weak_ptr<engine::MainThreadDispatcher> engineToken;
  engine::WeakRef<CoroutineManager> stoppable;
  engine::WeakRef<CoroutineManager> free;
  std::map<std::string, CoroutineController::TaskPtr> registry;
};

RunnerState& S() {
  static engine::EngineLocal<RunnerState> state;
  return *state;
}

CoroutineManager* MakeHost(const char* name) {
  engine::GameObject* go = engine::GameObject::Create(name);
  return go->AddComponent<CoroutineManager>();
}

// The parameters of these wait routines are taken by value because the coroutine frame must hold
// them across the wait; references could dangle once the caller has returned.
Routine WaitSecondsRoutine(CoroutineController::Action method, float time) {
  co_await engine::WaitForSeconds{time};
  if (method) method();
}

Routine WaitRealSecondsRoutine(CoroutineController::Action method, float time) {
  co_await engine::WaitForSecondsRealtime{time};
  if (method) method();
}

Routine WaitUntilRoutine(CoroutineController::Action method, CoroutineController::Predicate predicate) {
  co_await engine::WaitUntil{std::move(predicate)};
  if (method) method();
}

Routine WaitWhileRoutine(CoroutineController::Action method, CoroutineController::Predicate predicate) {
  co_await engine::WaitWhile{std::move(predicate)};
  if (method) method();
}

Routine WaitEndOfFrameRoutine(CoroutineController::Action method) {
  co_await engine::WaitForEndOfFrame{};
  if (method) method();
}

}  // namespace

std::map<std::string, CoroutineController::QueuedGroup>& CoroutineController::Queued() {
  static engine::EngineLocal<std::map<std::string, QueuedGroup>> groups;
  return *groups;
}

std::map<std::string, CoroutineController::PackedGroup>& CoroutineController::Packed() {
  static engine::EngineLocal<std::map<std::string, PackedGroup>> groups;
  return *groups;
}

void CoroutineController::Reset() {
  RunnerState& s = S();
  // Move out first: dropping tasks may run routine destructors that call back in.
  auto registry = std::move(s.registry);
  auto queued = std::move(Queued());
  auto packed = std::move(Packed());
  // A moved-from map is valid but its content is unspecified, so each one is cleared explicitly.
  s.registry.clear();
  Queued().clear();
  Packed().clear();
  s.stoppable.Reset();
  s.free.Reset();
  // The moved-out maps are destroyed after this, on return, so a destructor that calls back in
  // meets a blank state.
  s.engineToken.reset();
}

namespace {

// Sets the runner up for the running engine; false when none runs.
bool EnsureRunner() {
  auto current = engine::MainThreadDispatcher::Main();
  if (!current) return false;
  RunnerState& s = S();
  // Compares the dispatcher itself, not just whether the token is alive, since an old dispatcher
  // may still be held when a new engine runs.
  if (!s.engineToken.expired() && s.engineToken.lock() == current) return true;
  // Must come before the token is stored, because Reset clears the token along with the old tasks
  // and groups.
  CoroutineController::Reset();
  s.engineToken = current;
  s.stoppable = MakeHost("CoroutineManager");
  s.free = MakeHost("FreeCoroutineManager");
  return true;
}

// The stoppable host if the runner is already set up for the running engine;
// never creates one (stopping must not build hosts, e.g. while the engine
// shuts down).
CoroutineManager* ExistingStoppableHost() {
  auto current = engine::MainThreadDispatcher::Main();
  RunnerState& s = S();
  if (!current || s.engineToken.expired() || s.engineToken.lock() != current) return nullptr;
  return s.stoppable.Get();
}

}  // namespace

// Also null when the engine runs but the host object is gone: EnsureRunner makes hosts once per
// engine and does not replace a lost one.
CoroutineManager* CoroutineController::StoppableHost() {
  if (!EnsureRunner()) return nullptr;
  return S().stoppable.Get();
}

CoroutineManager* CoroutineController::FreeHost() {
  if (!EnsureRunner()) return nullptr;
  return S().free.Get();
}

CoroutineController::TaskPtr CoroutineController::Find(const std::string& id) {
  auto& registry = S().registry;
  auto it = registry.find(id);
  return it == registry.end() ? nullptr : it->second;
}

void CoroutineController::Remove(const std::string& id) {
  if (!id.empty()) S().registry.erase(id);
}

void CoroutineController::Release(const std::string& id, const CoroutineTask* task) {
  if (id.empty()) return;
  // A stale task (kept from before a restart under its id) must not drop the
  // task that now holds the id, or the next start would not stop that one.
  auto& registry = S().registry;
  auto it = registry.find(id);
  if (it != registry.end() && it->second.get() == task) registry.erase(it);
}

CoroutineController::TaskPtr CoroutineController::StartOnStoppable(Routine routine, const std::string& id,
                                                                   Action onComplete) {
  CoroutineManager* host = StoppableHost();
  if (!host) return nullptr;
  auto task = std::make_shared<CoroutineTask>(std::move(routine), id,
                                              &CoroutineController::Release);
  if (!id.empty()) {
    // The local shared pointer keeps the old task alive even if its stop erases the entry. The new
    // task is written afterwards, so that erase cannot remove it.
    if (TaskPtr old = Find(id)) old->Stop();
    S().registry[id] = task;
  }
  // Registered before the first step, so a routine that ends at once still
  // releases its id.
  host->StartCoroutine(task->Start(std::move(onComplete), host));
  return task;
}

CoroutineController::TaskPtr CoroutineController::StartCoroutine(Routine routine, const std::string& id,
                                                                 Action onComplete) {
  // Checked first, so that a missing host returns null without the log line meant for an empty
  // routine.
  if (!StoppableHost()) return nullptr;
  if (!routine.Valid()) {
    Log::Error("Coroutine is null");
    return nullptr;
  }
  return StartOnStoppable(std::move(routine), id, std::move(onComplete));
}

CoroutineController::TaskPtr CoroutineController::StartFreeCoroutine(Routine routine, Action onComplete) {
  CoroutineManager* host = FreeHost();
  if (!host) return nullptr;
  if (!routine.Valid()) {
    Log::Error("Coroutine is null");
    return nullptr;
  }
  // The id is only a label: no registry entry is made under it, so several free tasks can carry it
  // at once.
  auto task = std::make_shared<CoroutineTask>(std::move(routine), "null", nullptr);
  host->StartCoroutine(task->Start(std::move(onComplete), host));
  return task;
}

void CoroutineController::StopAllCoroutines() {
  CoroutineManager* host = ExistingStoppableHost();
  if (!host) return;
  // Groups go first, while the registry still holds their tasks, because both stops look tasks up
  // there by name.
  StopQueuedGroups();
  StopWhenAllGroups();
  // The registry is emptied before the host stops, but the local keeps the tasks alive until their
  // routines have ended.
  auto registry = std::move(S().registry);
  S().registry.clear();
  host->StopAllCoroutines();
  registry.clear();
  Log::Error("All coroutines are stopped");
}

CoroutineController::TaskPtr CoroutineController::WaitForSeconds(Action method, float time,
                                                                 const std::string& id, Action onComplete) {
  // The routine is created right here and is never empty, so this and the other waits skip the
  // check in StartCoroutine.
  return StartOnStoppable(WaitSecondsRoutine(std::move(method), time), id, std::move(onComplete));
}

CoroutineController::TaskPtr CoroutineController::WaitForRealSeconds(Action method, float time,
                                                                     const std::string& id,
                                                                     Action onComplete) {
  return StartOnStoppable(WaitRealSecondsRoutine(std::move(method), time), id, std::move(onComplete));
}

CoroutineController::TaskPtr CoroutineController::WaitUntil(Action method, Predicate predicate,
                                                            const std::string& id, Action onComplete) {
  return StartOnStoppable(WaitUntilRoutine(std::move(method), std::move(predicate)), id,
                          std::move(onComplete));
}

CoroutineController::TaskPtr CoroutineController::WaitWhile(Action method, Predicate predicate,
                                                            const std::string& id, Action onComplete) {
  return StartOnStoppable(WaitWhileRoutine(std::move(method), std::move(predicate)), id,
                          std::move(onComplete));
}

CoroutineController::TaskPtr CoroutineController::WaitEndOfFrame(Action method, const std::string& id,
                                                                 Action onComplete) {
  return StartOnStoppable(WaitEndOfFrameRoutine(std::move(method)), id, std::move(onComplete));
}

// ---- queued groups

void CoroutineController::AddCoroutineToQueue(Routine routine, const std::string& group) {
  if (group.empty()) return;
  CoroutineManager* host = StoppableHost();  // sets the runner up before its maps are touched
  auto& groups = Queued();
  auto it = groups.find(group);
  if (it != groups.end() && it->second.processor.IsRunning()) {
    it->second.queue.push_back(std::move(routine));
    return;
  }
  QueuedGroup& g = groups[group];
  // Queued before the drain starts, because the first step of ProcessQueue may run at once and
  // must find the routine.
  g.queue.push_back(std::move(routine));
  if (!host) return;
  g.processor = host->StartCoroutine(ProcessQueue(group));
}

// Runs the routines of one group in turn, searching the map afresh on each pass because a routine
// or a stop may have removed the group meanwhile. If A is added and then B while A runs, the first
// add starts the drain, which takes A and waits for it; B is only appended and is taken on the
// next pass.
Routine CoroutineController::ProcessQueue(std::string group) {
  while (true) {
    auto& groups = Queued();
    auto it = groups.find(group);
    if (it == groups.end()) co_return;
    if (it->second.queue.empty()) {
      co_await engine::NextFrame{};
      co_return;
    }
    CoroutineManager* host = StoppableHost();
    if (!host) co_return;
    // Taken out of the queue before it runs; the iterator is not used after the pop, as the
    // routine may erase its own group.
    Routine next = std::move(it->second.queue.front());
    it->second.queue.pop_front();
    auto task = std::make_shared<CoroutineTask>(std::move(next), std::string{},
                                                &CoroutineController::Release);
    // The task's own id is empty, so Release drops nothing: this entry stays until it is
    // overwritten or removed. StopQueuedGroup finds the current item through it.
    S().registry[group] = task;
    RoutineHandle wrapper = host->StartCoroutine(task->Start(nullptr, host));
    // A routine that ended in its first step leaves nothing to wait for, so the loop goes straight
    // on.
    if (wrapper.IsRunning()) co_await wrapper;
  }
}

void CoroutineController::StopQueuedGroup(const std::string& group) {
  auto& groups = Queued();
  auto it = groups.find(group);
  if (it == groups.end()) return;
  if (TaskPtr running = Find(group)) running->Stop();
  // Only the waiting routines are dropped. The entry and its drain stay, and the drain ends by
  // itself when it finds the queue empty.
  it->second.queue.clear();
  Log::Error("Queued coroutines are stopped");
}

void CoroutineController::StopQueuedGroups() {
  auto& groups = Queued();
  for (auto& [name, g] : groups)
    if (TaskPtr running = Find(name)) running->Stop();
  // The map is emptied before the drains are stopped, while the local keeps their handles; a
  // lookup during the stops finds no group.
  auto removed = std::move(groups);
  groups.clear();
  for (auto& [name, g] : removed) g.processor.Stop();
  Log::Error("All queued coroutines are stopped");
}

// ---- packed groups

void CoroutineController::WhenAll(std::vector<Routine> routines, const std::string& group,
                                  std::function<void(const std::string&)> onComplete) {
  StoppableHost();  // sets the runner up before its maps are touched
  auto& groups = Packed();
  // A taken name makes the call do nothing: the new routines are dropped and onComplete is not
  // called.
  if (groups.count(group)) return;
  PackedGroup& g = groups[group];
  g.routines = std::move(routines);
  // The ids exist before a member starts, so a stop can find members by name. Two routines in
  // group "load" get "load[0]" and "load[1]".
  for (std::size_t i = 0; i < g.routines.size(); ++i)
    g.memberIds.push_back(group + "[" + std::to_string(i) + "]");
  // Started without an id; it is entered under the group name below only if the pack is still
  // alive after its first step.
  TaskPtr processor = StartCoroutine(ProcessPack(group, std::move(onComplete)), {}, nullptr);
  // A member's first step may have stopped the group already.
  auto again = Packed().find(group);
  if (processor && processor->State() != CoroutineState::Finished && again != Packed().end() &&
      !again->second.stopped)
    S().registry[group] = processor;
}

// Starts the members in list order, waits until each has finished and then reports the group name.
// With an empty list the wait's condition holds from the start, so onComplete is still called.
Routine CoroutineController::ProcessPack(std::string group, std::function<void(const std::string&)> onComplete) {
  std::vector<TaskPtr> tasks;
  {
    // Taken out of the group: a member's first step may stop or free it.
    auto it = Packed().find(group);
    if (it == Packed().end()) co_return;
    std::vector<Routine> routines = std::move(it->second.routines);
    // A copy, because StopWhenAllGroup clears the group's own list, possibly while this loop is
    // running.
    const std::vector<std::string> ids = it->second.memberIds;
    for (std::size_t i = 0; i < routines.size(); ++i) {
      // Looked up before each start: if the first of three members stops the group in its first
      // step, the other two are not started.
      auto now = Packed().find(group);
      if (now == Packed().end() || now->second.stopped) co_return;
      CoroutineManager* host = StoppableHost();
      if (!host) co_return;
      auto task = std::make_shared<CoroutineTask>(std::move(routines[i]), std::string{},
                                                  &CoroutineController::Release);
      // Registered before its first step, so that a stop made from inside that step finds it.
      S().registry[ids[i]] = task;
      tasks.push_back(task);
      host->StartCoroutine(task->Start(nullptr, host));
    }
    // The last member may have stopped the group after the check at the top of its turn. WhenAll
    // may not have registered this processor yet, so such a stop cannot reach it by name and the
    // flag has to end it.
    auto now = Packed().find(group);
    if (now == Packed().end() || now->second.stopped) co_return;
  }
  // The reference stays valid because the list lives in this coroutine's frame, which is kept
  // while the wait is pending.
  co_await engine::WaitUntil{[&tasks] {
    for (const TaskPtr& t : tasks)
      if (t->State() != CoroutineState::Finished) return false;
    return true;
  }};
  if (onComplete) onComplete(group);
  co_await engine::NextFrame{};
}

void CoroutineController::StopWhenAllGroup(const std::string& group) {
  auto& groups = Packed();
  auto it = groups.find(group);
  if (it == groups.end()) return;
  // The processor is stopped before its members, so that it does not take their end for completion
  // and call onComplete.
  if (TaskPtr processor = Find(group)) processor->Stop();
  for (const std::string& member : it->second.memberIds)
    if (TaskPtr task = Find(member)) task->Stop();
  it->second.routines.clear();
  it->second.memberIds.clear();
  // The entry is marked rather than erased, which keeps the name taken for WhenAll.
  it->second.stopped = true;
  Log::Error("Packed coroutines are stopped");
}

void CoroutineController::StopWhenAllGroups() {
  // The names are copied first, because stopping a task can run code that changes the map being
  // walked.
  std::vector<std::string> names;
  for (const auto& [name, g] : Packed()) names.push_back(name);
  for (const std::string& name : names) StopWhenAllGroup(name);
  auto removed = std::move(Packed());
  // Unlike the stop of a single group, this frees the names, so WhenAll accepts them again.
  Packed().clear();
  Log::Error("All packed coroutines are stopped");
}

}  // namespace core
