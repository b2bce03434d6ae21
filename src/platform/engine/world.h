#pragma once

// Engine internals shared by the engine's own sources. Not for game code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/engine/dispatcher.h"
#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/settings_store.h"

namespace platform::engine::detail {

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

struct SceneRecord {
  int handle;
  std::string name;
  int buildIndex;
};

struct RegisteredScene {
  std::string name;
  int buildIndex;
  SceneBuilder builder;
};

struct SceneOp {
  bool unload = false;
  std::string name;
  LoadSceneMode mode = LoadSceneMode::Single;
  std::shared_ptr<AsyncOperation> op;
};

struct ResourceEntry {
  std::type_index type;
  std::shared_ptr<void> asset;
};

struct DeferredDestroy {
  WeakRef<Object> target;
  double due;
};

struct PhaseCallback {
  int id;
  FramePhase phase;
  std::function<void()> callback;
};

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

  // ---- objects
  std::vector<std::unique_ptr<GameObject>> owned;  // scene objects, by registryIndex_
  std::vector<GameObject*> objects;                // the same, as plain pointers
  std::vector<std::unique_ptr<GameObject>> assets; // template objects
  std::vector<Component*> components;              // scene components but transforms
  // Components whose type overrides FixedUpdate, Update, LateUpdate.
  std::vector<Component*> hookLists[3];
  std::vector<Component*> pendingStart;
  std::vector<GameObject*> needsSweep;             // objects with dead components
  std::vector<DeferredDestroy> deferred;
  bool objectsDead = false;
  bool componentsDead = false;

  // ---- routines
  std::vector<RoutineState*> routines;
  bool routinesFinished = false;
  bool anyEndOfFrameWait = false;

  // ---- scenes
  std::map<std::string, RegisteredScene, std::less<>> registeredScenes;
  std::vector<SceneRecord> scenes;  // loaded, in load order
  int activeScene = 0;
  int persistentScene = 0;
  int buildingScene = 0;
  int nextSceneHandle = 1;
  std::vector<SceneOp> sceneOps;
  EngineEvent<Scene, LoadSceneMode> sceneLoaded;
  EngineEvent<Scene> sceneUnloaded;
  EngineEvent<Scene, Scene> activeSceneChanged;

  // ---- resources
  std::map<std::string, ResourceEntry, std::less<>> resources;

  // ---- application
  int targetFrameRate = -1;
  int sleepTimeout = SleepTimeout::SystemSetting;
  bool quitRequested = false;
  bool quitHooksRan = false;
  bool focused = true;
  bool paused = false;
  bool inStep = false;
  bool shuttingDown = false;

  // ---- phase callbacks
  // Held by pointer so a callback stays put while others are added.
  std::vector<std::unique_ptr<PhaseCallback>> phaseCallbacks;
  int nextPhaseId = 1;
  int phaseDepth = 0;
  bool phaseRemoved = false;

  // ---- frame
  void Step();
  void RunPhase(FramePhase phase);
  void RunStarts();
  void RunFixedSteps();
  void RunUpdates();
  void RunLateUpdates();
  void RunRoutines();
  void RunEndOfFrameRoutines();
  void RunDeferredDestroys();
  void Sweep();
  void ProcessSceneOps();
  void RunQuitHooks();

  // ---- objects
  GameObject* NewObject(std::string name, Transform* parent, bool asset, bool building);
  void Register(GameObject* go, std::unique_ptr<GameObject> owner);
  void AttachComponent(GameObject* go, std::unique_ptr<Component> component, Component*& out);
  void RefreshActive(GameObject* go);
  void ActivateComponent(Component* c);
  void DeactivateComponent(Component* c);
  void QueueStart(Component* c);
  void DestroyNow(Object* object);
  void DestroyObjectNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void Unlist(Component* c);
  void SetSceneRecursive(GameObject* go, int scene, bool asset);
  GameObject* InstantiateObject(const GameObject* original, Transform* parent, bool worldSpace,
                                const Vector3* position, const Quaternion* rotation);
  GameObject* CopyStructure(const GameObject* original, Transform* parent);

  // ---- routines
  RoutineHandle StartRoutine(Component* host, Routine routine, RoutineState* parent);
  inline void ResumeRoutine(RoutineState* st);
  void EndStep(RoutineState* st);
  void StopRoutine(RoutineState* st);
  void FinishRoutine(RoutineState* st);
  void StopRoutinesOf(Component* host);

  // ---- scenes
  SceneRecord* FindScene(int handle);
  SceneRecord* FindSceneByName(std::string_view name);
  Scene MakeScene(int handle) const;
  void DestroySceneObjects(int handle);
  int PersistentSceneHandle();

  // Runs a hook and logs what it throws.
  template <class F>
  void Guard(const char* what, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      LogFailure(what, e.what());
    } catch (...) {
      LogFailure(what, "unknown failure");
    }
  }
  static void LogFailure(const char* what, const char* message);
};

World* CurrentWorld();

}  // namespace platform::engine::detail
