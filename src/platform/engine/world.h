#pragma once

// Engine internals shared by the engine's own sources. Not for game code.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/engine/dispatcher.h"
#include "platform/engine/engine.h"
#include "platform/engine/event.h"
#include "platform/engine/guard.h"
#include "platform/engine/object_registry.h"
#include "platform/engine/resources.h"
#include "platform/engine/routine_scheduler.h"
#include "platform/engine/scene_registry.h"
#include "platform/engine/settings_store.h"

namespace platform::engine::detail {

struct ResourceEntry {
  std::type_index type;
  std::shared_ptr<void> asset;
};

inline constexpr int kFramePhaseCount = 5;

// EngineLocal values by slot, and the order they were made in.
struct LocalTable {
  struct Local {
    void* value = nullptr;
    void (*destroy)(void*) = nullptr;
  };
  std::vector<Local> values;
  std::vector<int> order;
  void* Get(int slot, void* (*make)(), void (*destroy)(void*));
  // Destroys every value, newest first.
  void Clear();
};
// The first engine of the process (none other running) takes over the values
// made while no engine ran.
void AdoptDetachedLocals(World& world);

// The frame loop: its clock and time, the application's state, and the three
// registries it steps.
struct World {
  explicit World(EngineConfig cfg);
  ~World();

  // ---- configuration and services
  EngineConfig config;
  RealClock realClock;
  Clock* clock = nullptr;
  std::shared_ptr<MainThreadDispatcher> dispatcher;
  std::unique_ptr<SettingsStore> settings;
  bool ownsPersistentFolder = false;

  // ---- time
  double startReal = 0.0;
  double lastReal = 0.0;
  double frameReal = 0.0;
  float deltaTime = 0.0f;
  float unscaledDeltaTime = 0.0f;
  double time = 0.0;
  double unscaledTime = 0.0;
  double fixedTime = 0.0;
  double levelLoadTime = 0.0;
  double accumulator = 0.0;
  std::int64_t frame = 0;
  float timeScale = 1.0f;
  float fixedDeltaTime = 1.0f / 60.0f;
  float maximumDeltaTime = 0.0f;
  bool inFixedStep = false;
  double RealNow() const { return clock->Now() - startReal; }

  // ---- what the frame steps
  ObjectRegistry objectRegistry{*this};
  RoutineScheduler routineScheduler{*this};
  SceneRegistry sceneRegistry{*this};
  std::map<std::string, ResourceEntry, std::less<>> resources;
  Event<> phases[kFramePhaseCount];

  // ---- engine-local state (EngineLocal)
  LocalTable locals;
  bool localsClosed = false;
  // Destroys the locals, newest first; later lookups get detached values.
  void CloseLocals();

  // ---- application
  int targetFrameRate = -1;
  int sleepTimeout = SleepTimeout::SystemSetting;
  bool quitRequested = false;
  bool quitHooksRan = false;
  bool focused = true;
  bool paused = false;
  bool inStep = false;
  bool shuttingDown = false;

  // ---- frame
  void Step();
  void RunPhase(FramePhase phase);
  void RunFixedSteps();
  void RunQuitHooks();
};

World* CurrentWorld();

}  // namespace platform::engine::detail
