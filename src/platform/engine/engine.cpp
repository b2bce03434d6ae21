#include "platform/engine/engine.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace {

Engine* g_current = nullptr;

std::filesystem::path MakeTempFolder() {
  static std::atomic<int> counter{0};
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  auto dir = base / ("blockdrift-engine-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)));
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace

// Set by the dispatcher's source.
void SetMainDispatcher(std::shared_ptr<MainThreadDispatcher> dispatcher);

namespace detail {

World* CurrentWorld() { return g_current ? &g_current->GetWorld() : nullptr; }

void World::LogFailure(const char* what, const char* message) {
  Log::Error(std::string("Failure in ") + what + ": " + message);
}

World::World(EngineConfig cfg) : config(std::move(cfg)) {
  clock = config.clock ? config.clock : &realClock;
  startReal = clock->Now();
  fixedDeltaTime = config.fixedDeltaTime;
  maximumDeltaTime = config.maximumDeltaTime;
  if (config.persistentDataPath.empty()) {
    config.persistentDataPath = MakeTempFolder();
    ownsPersistentFolder = true;
  }
  if (config.streamingAssetsPath.empty()) {
    std::error_code ec;
    config.streamingAssetsPath = std::filesystem::current_path(ec) / "package";
  }
  dispatcher = std::make_shared<MainThreadDispatcher>(clock);
  // A scene to hold objects made before any scene loads.
  scenes.push_back({nextSceneHandle, "Untitled", -1});
  activeScene = nextSceneHandle++;
}

World::~World() = default;

int World::PersistentSceneHandle() {
  if (!persistentScene) persistentScene = nextSceneHandle++;
  return persistentScene;
}

SceneRecord* World::FindScene(int handle) {
  for (auto& s : scenes)
    if (s.handle == handle) return &s;
  return nullptr;
}

SceneRecord* World::FindSceneByName(std::string_view name) {
  for (auto& s : scenes)
    if (s.name == name) return &s;
  return nullptr;
}

Scene World::MakeScene(int handle) const {
  if (handle == 0) return {};
  if (handle == persistentScene) return Scene(handle, "DontDestroyOnLoad", -1);
  for (const auto& s : scenes)
    if (s.handle == handle) return Scene(s.handle, s.name, s.buildIndex);
  return {};
}

void World::DestroySceneObjects(int handle) {
  std::vector<GameObject*> roots;
  for (GameObject* go : objects)
    if (go && go->IsAlive() && go->scene_ == handle && !go->GetTransform()->Parent()) roots.push_back(go);
  for (GameObject* go : roots) DestroyObjectNow(go);
}

void World::RunPhase(FramePhase phase) {
  if (phaseCallbacks.empty()) return;
  // Callbacks may add or remove callbacks: added ones wait for the next
  // time, removed ones are skipped and dropped afterwards.
  ++phaseDepth;
  const std::size_t n = phaseCallbacks.size();
  for (std::size_t i = 0; i < n; ++i) {
    PhaseCallback* p = phaseCallbacks[i].get();
    if (p->id != 0 && p->phase == phase) Guard("a frame callback", p->callback);
  }
  if (--phaseDepth == 0 && phaseRemoved) {
    phaseRemoved = false;
    std::erase_if(phaseCallbacks, [](const auto& p) { return p->id == 0; });
  }
}

void World::RunStarts() {
  // Components made by a Start start in the same pass.
  while (!pendingStart.empty()) {
    std::vector<Component*> batch;
    batch.swap(pendingStart);
    for (Component* c : batch) {
      if (!c) continue;
      c->startQueued_ = false;
      if (c->started_ || c->destroying_ || !c->activeAndEnabled_) continue;
      c->started_ = true;
      c->runnable_ = true;
      Guard("Start", [&] { c->Start(); });
    }
  }
}

void World::RunFixedSteps() {
  if (!(fixedDeltaTime > 0.0f)) {
    accumulator = 0.0;
    return;
  }
  accumulator += deltaTime;
  int steps = 0;
  const int cap = maximumDeltaTime > 0.0f
                      ? std::max(1, static_cast<int>(maximumDeltaTime / fixedDeltaTime + 1.0f))
                      : 0;
  while (fixedDeltaTime > 0.0f && accumulator + 1e-9 >= fixedDeltaTime) {
    accumulator -= fixedDeltaTime;
    fixedTime += fixedDeltaTime;
    inFixedStep = true;
    auto& list = hookLists[0];
    for (std::size_t i = 0; i < list.size(); ++i) {
      Component* c = list[i];
      if (c && c->runnable_) {
        try {
          c->FixedUpdate();
        } catch (const std::exception& e) {
          LogFailure("FixedUpdate", e.what());
        } catch (...) {
          LogFailure("FixedUpdate", "unknown failure");
        }
      }
    }
    RunPhase(FramePhase::AfterFixedStep);
    inFixedStep = false;
    if (cap && ++steps >= cap) {
      accumulator = 0.0;
      break;
    }
  }
  if (accumulator < 0.0) accumulator = 0.0;
}

void World::RunUpdates() {
  auto& list = hookLists[1];
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (c && c->runnable_) {
      try {
        c->Update();
      } catch (const std::exception& e) {
        LogFailure("Update", e.what());
      } catch (...) {
        LogFailure("Update", "unknown failure");
      }
    }
  }
}

void World::RunLateUpdates() {
  auto& list = hookLists[2];
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (c && c->runnable_) {
      try {
        c->LateUpdate();
      } catch (const std::exception& e) {
        LogFailure("LateUpdate", e.what());
      } catch (...) {
        LogFailure("LateUpdate", "unknown failure");
      }
    }
  }
}

void World::RunDeferredDestroys() {
  if (deferred.empty()) return;
  std::vector<DeferredDestroy> due;
  std::vector<DeferredDestroy> later;
  for (auto& d : deferred) {
    if (!d.target.IsAlive()) continue;
    (time >= d.due ? due : later).push_back(std::move(d));
  }
  deferred = std::move(later);
  for (auto& d : due)
    if (Object* o = d.target.Get()) DestroyNow(o);
}

void World::ProcessSceneOps() {
  if (sceneOps.empty()) return;
  std::vector<SceneOp> ops;
  ops.swap(sceneOps);
  for (auto& op : ops) {
    if (op.unload) {
      SceneRecord* rec = FindSceneByName(op.name);
      if (rec) {
        Scene scene(rec->handle, rec->name, rec->buildIndex);
        DestroySceneObjects(scene.Handle());
        std::erase_if(scenes, [&](const SceneRecord& s) { return s.handle == scene.Handle(); });
        if (activeScene == scene.Handle()) {
          activeScene = scenes.empty() ? 0 : scenes.front().handle;
          activeSceneChanged.Invoke(scene, MakeScene(activeScene));
        }
        sceneUnloaded.Invoke(scene);
      }
      if (op.op) op.op->Complete();
      continue;
    }
    auto reg = registeredScenes.find(op.name);
    if (reg == registeredScenes.end()) {
      Log::Error("Scene '" + op.name + "' couldn't be loaded: it is not registered");
      if (op.op) op.op->Complete();
      continue;
    }
    Scene previousActive = MakeScene(activeScene);
    if (op.mode == LoadSceneMode::Single) {
      std::vector<SceneRecord> old = scenes;
      for (const auto& s : old) DestroySceneObjects(s.handle);
      scenes.clear();
      for (const auto& s : old) sceneUnloaded.Invoke(Scene(s.handle, s.name, s.buildIndex));
    }
    int handle = nextSceneHandle++;
    scenes.push_back({handle, reg->second.name, reg->second.buildIndex});
    Scene scene(handle, reg->second.name, reg->second.buildIndex);
    if (op.mode == LoadSceneMode::Single || activeScene == 0) {
      activeScene = handle;
      levelLoadTime = time;
    }
    int savedBuilding = buildingScene;
    buildingScene = handle;
    SceneBuilder builder = reg->second.builder;
    if (builder) Guard("a scene builder", [&] { builder(scene); });
    buildingScene = savedBuilding;
    if (activeScene == handle && !(previousActive == scene)) activeSceneChanged.Invoke(previousActive, scene);
    sceneLoaded.Invoke(scene, op.mode);
    if (op.op) op.op->Complete();
  }
}

void World::RunQuitHooks() {
  if (quitHooksRan) return;
  quitHooksRan = true;
  for (std::size_t i = 0; i < components.size(); ++i) {
    Component* c = components[i];
    if (c && c->awoken_ && c->gameObject_->activeInHierarchy_)
      Guard("OnApplicationQuit", [&] { c->OnApplicationQuit(); });
  }
}

void World::Step() {
  if (inStep) {
    Log::Error("Engine::Step called inside a frame");
    return;
  }
  inStep = true;
  ++frame;
  double now = RealNow();
  double unscaled = now - lastReal;
  if (!(unscaled > 0.0)) unscaled = 0.0;
  lastReal = now;
  frameReal = now;
  double dt = unscaled * timeScale;
  if (maximumDeltaTime > 0.0f && dt > maximumDeltaTime) dt = maximumDeltaTime;
  unscaledDeltaTime = static_cast<float>(unscaled);
  deltaTime = static_cast<float>(dt);
  time += dt;
  unscaledTime += unscaled;

  Input::BeginFrame();
  ProcessSceneOps();
  RunPhase(FramePhase::FrameStart);
  RunStarts();
  RunFixedSteps();
  RunStarts();
  RunUpdates();
  RunRoutines();
  RunPhase(FramePhase::AfterUpdate);
  RunLateUpdates();
  RunPhase(FramePhase::AfterLateUpdate);
  RunEndOfFrameRoutines();
  RunDeferredDestroys();
  dispatcher->RunPending();
  if (quitRequested) RunQuitHooks();
  RunPhase(FramePhase::FrameEnd);
  Sweep();
  inStep = false;
}

}  // namespace detail

// ---------------------------------------------------------------- Engine

Engine::Engine(EngineConfig config) : world_(std::make_unique<detail::World>(std::move(config))) {
  if (g_current) Log::Error("A second engine was started while one runs; the new one takes over");
  g_current = this;
  Input::Reset();
  SetMainDispatcher(world_->dispatcher);
}

Engine::~Engine() {
  detail::World& w = *world_;
  w.shuttingDown = true;
  // Everything goes, persistent objects included.
  std::vector<GameObject*> roots;
  for (GameObject* go : w.objects)
    if (go && go->IsAlive() && !go->GetTransform()->Parent()) roots.push_back(go);
  for (GameObject* go : roots) w.DestroyObjectNow(go);
  for (std::size_t i = 0; i < w.routines.size(); ++i)
    if (!w.routines[i]->finished) w.StopRoutine(w.routines[i]);
  for (auto* st : w.routines) detail::ReleaseRoutine(st);
  w.routines.clear();
  w.Sweep();
  w.dispatcher->Close();
  SetMainDispatcher(nullptr);
  if (w.settings && w.settings->Dirty()) w.settings->Save();
  w.settings.reset();
  w.resources.clear();
  w.assets.clear();
  bool removeFolder = w.ownsPersistentFolder;
  auto folder = w.config.persistentDataPath;
  world_.reset();
  if (g_current == this) g_current = nullptr;
  if (removeFolder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
}

Engine* Engine::Current() { return g_current; }

void Engine::Step() { world_->Step(); }

long Engine::Run(long maxFrames) {
  long frames = 0;
  while (!world_->quitRequested && (maxFrames < 0 || frames < maxFrames)) {
    Step();
    ++frames;
  }
  return frames;
}

void Engine::Quit() {
  world_->quitRequested = true;
  world_->RunQuitHooks();
}

bool Engine::QuitRequested() const { return world_->quitRequested; }

void Engine::SetApplicationPause(bool paused) {
  detail::World& w = *world_;
  if (w.paused == paused) return;
  w.paused = paused;
  for (std::size_t i = 0; i < w.components.size(); ++i) {
    Component* c = w.components[i];
    if (c && c->awoken_ && c->gameObject_->activeInHierarchy_)
      w.Guard("OnApplicationPause", [&] { c->OnApplicationPause(paused); });
  }
}

void Engine::SetApplicationFocus(bool focused) {
  detail::World& w = *world_;
  if (w.focused == focused) return;
  w.focused = focused;
  for (std::size_t i = 0; i < w.components.size(); ++i) {
    Component* c = w.components[i];
    if (c && c->awoken_ && c->gameObject_->activeInHierarchy_)
      w.Guard("OnApplicationFocus", [&] { c->OnApplicationFocus(focused); });
  }
}

const EngineConfig& Engine::Config() const { return world_->config; }
const Clock& Engine::GetClock() const { return *world_->clock; }
MainThreadDispatcher& Engine::Dispatcher() { return *world_->dispatcher; }
std::shared_ptr<MainThreadDispatcher> Engine::DispatcherPtr() { return world_->dispatcher; }

SettingsStore& Engine::Settings() {
  if (!world_->settings)
    world_->settings = std::make_unique<SettingsStore>(world_->config.persistentDataPath / "settings.prefs");
  return *world_->settings;
}

int Engine::AddPhaseCallback(FramePhase phase, std::function<void()> callback) {
  int id = world_->nextPhaseId++;
  world_->phaseCallbacks.push_back(
      std::make_unique<detail::PhaseCallback>(detail::PhaseCallback{id, phase, std::move(callback)}));
  return id;
}

void Engine::RemovePhaseCallback(int id) {
  auto& w = *world_;
  for (auto& p : w.phaseCallbacks)
    if (p->id == id && id != 0) p->id = 0;
  if (w.phaseDepth > 0) w.phaseRemoved = true;
  else std::erase_if(w.phaseCallbacks, [](const auto& p) { return p->id == 0; });
}

// ---------------------------------------------------------------- Time

namespace {
detail::World* W() { return detail::CurrentWorld(); }
}  // namespace

float Time::DeltaTime() {
  auto* w = W();
  if (!w) return 0.0f;
  return w->inFixedStep ? w->fixedDeltaTime : w->deltaTime;
}
float Time::UnscaledDeltaTime() { return W() ? W()->unscaledDeltaTime : 0.0f; }
float Time::ScaledTime() { return W() ? static_cast<float>(W()->time) : 0.0f; }
double Time::ScaledTimeAsDouble() { return W() ? W()->time : 0.0; }
float Time::UnscaledTime() { return W() ? static_cast<float>(W()->unscaledTime) : 0.0f; }
float Time::RealtimeSinceStartup() { return W() ? static_cast<float>(W()->RealNow()) : 0.0f; }
double Time::RealtimeSinceStartupAsDouble() { return W() ? W()->RealNow() : 0.0; }
float Time::TimeSinceLevelLoad() { return W() ? static_cast<float>(W()->time - W()->levelLoadTime) : 0.0f; }
std::int64_t Time::FrameCount() { return W() ? W()->frame : 0; }
float Time::TimeScale() { return W() ? W()->timeScale : 1.0f; }
void Time::SetTimeScale(float scale) {
  if (!W()) return;
  if (!(scale > 0.0f)) scale = 0.0f;  // negative and NaN stop time
  W()->timeScale = std::min(scale, 100.0f);
}
float Time::FixedDeltaTime() { return W() ? W()->fixedDeltaTime : 0.0f; }
void Time::SetFixedDeltaTime(float seconds) {
  if (!W()) return;
  W()->fixedDeltaTime = seconds > 0.0f ? seconds : 0.0f;
}
float Time::FixedTime() { return W() ? static_cast<float>(W()->fixedTime) : 0.0f; }
bool Time::InFixedTimeStep() { return W() && W()->inFixedStep; }
float Time::MaximumDeltaTime() { return W() ? W()->maximumDeltaTime : 0.0f; }
void Time::SetMaximumDeltaTime(float seconds) {
  if (W()) W()->maximumDeltaTime = seconds > 0.0f ? seconds : 0.0f;
}

// ---------------------------------------------------------------- Application

namespace {
const std::string kEmpty;
const std::filesystem::path kNoPath;
}  // namespace

int Application::TargetFrameRate() { return W() ? W()->targetFrameRate : -1; }
void Application::SetTargetFrameRate(int fps) {
  if (W()) W()->targetFrameRate = fps;
}
int Application::SleepTimeoutSetting() { return W() ? W()->sleepTimeout : SleepTimeout::SystemSetting; }
void Application::SetSleepTimeout(int timeout) {
  if (W()) W()->sleepTimeout = timeout;
}
const std::string& Application::Version() { return W() ? W()->config.version : kEmpty; }
RuntimePlatform Application::Platform() { return W() ? W()->config.platform : RuntimePlatform::LinuxPlayer; }
std::string Application::PlatformName() { return ToString(Platform()); }
bool Application::IsMobilePlatform() {
  RuntimePlatform p = Platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
const std::string& Application::Identifier() { return W() ? W()->config.identifier : kEmpty; }
const std::string& Application::ProductName() { return W() ? W()->config.productName : kEmpty; }
const std::filesystem::path& Application::PersistentDataPath() {
  return W() ? W()->config.persistentDataPath : kNoPath;
}
const std::filesystem::path& Application::StreamingAssetsPath() {
  return W() ? W()->config.streamingAssetsPath : kNoPath;
}
bool Application::IsPlaying() { return W() != nullptr; }
bool Application::IsFocused() { return W() && W()->focused; }
void Application::Quit() {
  if (W()) W()->quitRequested = true;
}
bool Application::IsQuitting() { return W() && W()->quitRequested; }

std::string ToString(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::LinuxEditor: return "LinuxEditor";
  }
  return "LinuxPlayer";
}

// ---------------------------------------------------------------- scenes

bool Scene::IsLoaded() const {
  auto* w = W();
  return w && handle_ != 0 && (w->FindScene(handle_) || handle_ == w->persistentScene);
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  auto* w = W();
  if (!w || handle_ == 0) return out;
  for (GameObject* go : w->objects)
    if (go && go->IsAlive() && go->GetScene().Handle() == handle_ && !go->GetTransform()->Parent())
      out.push_back(go);
  return out;
}

void AsyncOperation::OnCompleted(std::function<void()> callback) {
  if (!callback) return;
  if (done_) callback();
  else callbacks_.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
  if (done_) return;
  done_ = true;
  auto callbacks = std::move(callbacks_);
  for (auto& c : callbacks) c();
}

void SceneManager::RegisterScene(std::string name, int buildIndex, SceneBuilder builder) {
  auto* w = W();
  if (!w) return;
  std::string key = name;
  w->registeredScenes[key] = {std::move(name), buildIndex, std::move(builder)};
}

bool SceneManager::IsRegistered(std::string_view name) {
  auto* w = W();
  return w && w->registeredScenes.find(name) != w->registeredScenes.end();
}

std::shared_ptr<AsyncOperation> SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  auto* w = W();
  if (!w) return nullptr;
  if (w->registeredScenes.find(name) == w->registeredScenes.end()) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: it is not registered");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  w->sceneOps.push_back({false, std::string(name), mode, op});
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
  auto* w = W();
  if (!w) return nullptr;
  for (const auto& [name, reg] : w->registeredScenes)
    if (reg.buildIndex == buildIndex) return LoadScene(name, mode);
  Log::Error("Scene with build index " + std::to_string(buildIndex) +
             " couldn't be loaded: it is not registered");
  return nullptr;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
  auto* w = W();
  if (!w || !w->FindSceneByName(name)) return nullptr;
  auto op = std::make_shared<AsyncOperation>();
  w->sceneOps.push_back({true, std::string(name), LoadSceneMode::Single, op});
  return op;
}

Scene SceneManager::GetActiveScene() { return W() ? W()->MakeScene(W()->activeScene) : Scene(); }

bool SceneManager::SetActiveScene(const Scene& scene) {
  auto* w = W();
  if (!w || !w->FindScene(scene.Handle())) return false;
  if (w->activeScene != scene.Handle()) {
    Scene previous = w->MakeScene(w->activeScene);
    w->activeScene = scene.Handle();
    w->activeSceneChanged.Invoke(previous, w->MakeScene(w->activeScene));
  }
  return true;
}

Scene SceneManager::GetSceneByName(std::string_view name) {
  auto* w = W();
  if (!w) return {};
  auto* rec = w->FindSceneByName(name);
  return rec ? Scene(rec->handle, rec->name, rec->buildIndex) : Scene();
}

Scene SceneManager::GetSceneByBuildIndex(int buildIndex) {
  auto* w = W();
  if (!w) return {};
  for (const auto& s : w->scenes)
    if (s.buildIndex == buildIndex) return Scene(s.handle, s.name, s.buildIndex);
  return {};
}

Scene SceneManager::GetSceneAt(int index) {
  auto* w = W();
  if (!w || index < 0 || index >= static_cast<int>(w->scenes.size())) return {};
  const auto& s = w->scenes[index];
  return Scene(s.handle, s.name, s.buildIndex);
}

int SceneManager::SceneCount() { return W() ? static_cast<int>(W()->scenes.size()) : 0; }

bool SceneManager::IsSceneLoaded(std::string_view name) { return W() && W()->FindSceneByName(name); }

EngineEvent<Scene, LoadSceneMode>& SceneManager::SceneLoaded() {
  static EngineEvent<Scene, LoadSceneMode> none;
  return W() ? W()->sceneLoaded : none;
}

EngineEvent<Scene>& SceneManager::SceneUnloaded() {
  static EngineEvent<Scene> none;
  return W() ? W()->sceneUnloaded : none;
}

EngineEvent<Scene, Scene>& SceneManager::ActiveSceneChanged() {
  static EngineEvent<Scene, Scene> none;
  return W() ? W()->activeSceneChanged : none;
}

}  // namespace platform::engine
