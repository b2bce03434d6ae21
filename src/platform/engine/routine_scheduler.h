#pragma once

// Engine internals: the running routines and their waits. Not for game code.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/routine.h"

namespace platform::engine {
class Component;
}

namespace platform::engine::detail {

struct World;

struct RoutineState {
  // Read every frame: kept together at the front.
  Routine::Handle handle;
  std::int64_t lastStepFrame = -1;
  double until = 0.0;
  WaitKind wait = WaitKind::NextFrame;
  bool running = false;
  bool stopRequested = false;
  bool finished = false;
  bool completed = false;
  bool paused = false;  // held between steps; its wait keeps running out
  int refs = 1;
  // The rest.
  Component* host = nullptr;
  RoutineState* parent = nullptr;  // set while nested in a routine awaiting it
  RoutineState* child = nullptr;   // the nested routine this one awaits
  RoutineState* awaited = nullptr; // retained while waited on
  std::int64_t eofFrame = -1;
  std::function<bool()> predicate;
};

struct RoutineScheduler {
  explicit RoutineScheduler(World& world) : world(world) {}

  World& world;
  std::vector<RoutineState*> routines;
  bool routinesFinished = false;
  bool anyEndOfFrameWait = false;

  RoutineHandle StartRoutine(Component* host, Routine routine, RoutineState* parent);
  void ResumeRoutine(RoutineState* st);
  void EndStep(RoutineState* st);
  void StopRoutine(RoutineState* st);
  void FinishRoutine(RoutineState* st);
  void StopRoutinesOf(Component* host);
  void StopAll();

  // ---- frame passes
  void RunRoutines();
  void RunEndOfFrameRoutines();
};

}  // namespace platform::engine::detail
