#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/application.h"
#include "platform/engine/clock.h"
#include "platform/engine/component.h"
#include "platform/engine/dispatcher.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace platform::engine {

class SettingsStore;

namespace detail {
struct World;
}

struct EngineConfig {
  // Not owned; must outlive the engine. nullptr: a real clock.
  Clock* clock = nullptr;
  // Writable folder (settings store, downloads). Empty: a folder under the
  // system's temporary directory.
  std::filesystem::path persistentDataPath{};
  // Read-only folder of shipped files. Empty: "package" beside the executable's
  // working directory.
  std::filesystem::path streamingAssetsPath{};
  std::string version = "0.1.0";
  std::string identifier = "com.velkor.blockdrift";
  std::string productName = "BlockDrift";
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  float fixedDeltaTime = 1.0f / 60.0f;
  // 0: the scaled frame time is not capped.
  float maximumDeltaTime = 0.0f;
};

// Points in the frame where other layers (physics, UI, realtime) hook in.
enum class FramePhase {
  FrameStart,       // after time, input and scene loads, before starts
  AfterFixedStep,   // after the FixedUpdate hooks of each fixed step
  AfterUpdate,      // after Update and the routines
  AfterLateUpdate,  // after LateUpdate, before end-of-frame routines
  FrameEnd,         // after deferred destroys and the dispatcher
};

// The headless engine. The static facades (Time, SceneManager, Resources,
// Input, ...) and every EngineLocal refer to the current engine: the newest,
// or the one last stepped or made current. Several may live side by side (one
// per client of a race in one process), stepped in turn on one thread.
// Main thread only, except the dispatcher.
//
// Step() runs one frame: time from the clock, input, scene loads, Start of
// new components, fixed steps from the accumulator, Update, routines,
// LateUpdate, end-of-frame routines, deferred destroys, the dispatcher.
class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();
  // Makes this the engine the facades refer to (Step() does it first).
  void MakeCurrent();

  void Step();
  // Steps until Application::Quit() was called, or `maxFrames` (if >= 0).
  // Returns the number of frames run.
  long Run(long maxFrames = -1);
  // Runs the quit hooks (once) and marks the engine as quitting.
  void Quit();
  bool QuitRequested() const;
  void SetApplicationPause(bool paused);
  void SetApplicationFocus(bool focused);

  const EngineConfig& Config() const;
  const Clock& GetClock() const;
  MainThreadDispatcher& Dispatcher();
  std::shared_ptr<MainThreadDispatcher> DispatcherPtr();
  SettingsStore& Settings();

  // The event raised at `phase` of every frame. A callback's failure is
  // logged and the next one still runs.
  Event<>& Phase(FramePhase phase);
  // For callers that keep a number: Phase(phase).Connect() is the scoped form.
  int AddPhaseCallback(FramePhase phase, std::function<void()> callback);
  void RemovePhaseCallback(int id);

  detail::World& GetWorld() { return *world_; }
  // None once the engine's teardown has begun freeing its world: whatever
  // runs from that teardown (a destructor reading an engine-local value)
  // finds no world rather than a dangling one.
  detail::World* WorldIfAny() { return world_.get(); }

 private:
  std::unique_ptr<detail::World> world_;
};

// Makes `engine` current for a scope, then the one before it again.
class EngineScope {
 public:
  explicit EngineScope(Engine& engine) : previous_(Engine::Current()) { engine.MakeCurrent(); }
  ~EngineScope() {
    if (previous_) previous_->MakeCurrent();
  }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  Engine* previous_;
};

}  // namespace platform::engine
