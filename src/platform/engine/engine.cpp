/*
 * Manages the life of an engine around its detail::World and tracks which engine is current. The
 * constructor and Step make their engine current, which also publishes its dispatcher and moves
 * the epoch that cached engine-local values are checked against. The remaining methods mostly
 * forward to the world. Teardown follows a strict order, since objects, settings and engine-local
 * values may still be used by what is destroyed before them.
 */
#include "platform/engine/engine.h"

#include "platform/engine/engine_local.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace {

Engine* g_current = nullptr;
int g_running = 0;

}  // namespace

// Set by the dispatcher's source.
void SetMainDispatcher(std::shared_ptr<MainThreadDispatcher> dispatcher);

namespace detail {

World* CurrentWorld() { return g_current ? g_current->WorldIfAny() : nullptr; }

}  // namespace detail

// ---------------------------------------------------------------- Engine

Engine::Engine(EngineConfig config) : world_(std::make_unique<detail::World>(std::move(config))) {
  // Detached values go only to an engine that starts while none is running; a second one beside it
  // does not take them.
  if (g_running++ == 0) detail::AdoptDetachedLocals(*world_);
  MakeCurrent();
}

Engine::~Engine() {
  // Torn down as the current engine, so its objects' last calls reach their
  // own world; whichever other engine was current is current again after.
  Engine* previous = g_current == this ? nullptr : g_current;
  MakeCurrent();
  detail::World& w = *world_;
  w.shuttingDown = true;
  // Everything goes, persistent objects included.
  w.objectRegistry.DestroyAll();
  w.routineScheduler.StopAll();
  w.objectRegistry.Sweep();
  w.dispatcher->Close();
  SetMainDispatcher(nullptr);
  // Saved after the objects are gone, so values written in their last calls are kept. The store is
  // null if nobody asked for it.
  if (w.settings && w.settings->Dirty()) w.settings->Save();
  w.settings.reset();
  w.resources.clear();
  w.objectRegistry.assets.clear();
  // Comes after objects and routines have gone, because their destruction may still read
  // engine-local values.
  w.CloseLocals();
  bool removeFolder = w.ownsPersistentFolder;
  // Copied because the config is freed with the world, while the folder is removed only after
  // that.
  auto folder = w.config.persistentDataPath;
  world_.reset();
  --g_running;
  g_current = nullptr;
  // Needed even with no previous engine to switch to: without it EngineLocal::Cached() could
  // return a pointer to a destroyed value.
  ++detail::g_localsEpoch;
  if (previous) previous->MakeCurrent();
  if (removeFolder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
}

Engine* Engine::Current() { return g_current; }

void Engine::MakeCurrent() {
  // Leaving early keeps the epoch still, so stepping a single engine does not invalidate cached
  // engine-local values every frame.
  if (g_current == this) return;
  g_current = this;
  ++detail::g_localsEpoch;
  SetMainDispatcher(world_->dispatcher);
}

void Engine::Step() {
  MakeCurrent();
  world_->Step();
}

long Engine::Run(long maxFrames) {
  long frames = 0;
  // The quit flag is read between frames, so a frame that requests quitting is finished and
  // counted. A limit of 0 runs nothing; a negative one means no limit.
  while (!world_->quitRequested && (maxFrames < 0 || frames < maxFrames)) {
    Step();
    ++frames;
  }
  return frames;
}

void Engine::Quit() {
  // Set before the hooks run, so a hook that asks QuitRequested() gets true.
  world_->quitRequested = true;
  world_->RunQuitHooks();
}

bool Engine::QuitRequested() const { return world_->quitRequested; }

void Engine::SetApplicationPause(bool paused) {
  detail::World& w = *world_;
  // Hooks hear of changes only; repeating the current state does nothing.
  if (w.paused == paused) return;
  w.paused = paused;
  w.objectRegistry.ForEachAwake("OnApplicationPause", [&](Component* c) { c->OnApplicationPause(paused); });
}

void Engine::SetApplicationFocus(bool focused) {
  detail::World& w = *world_;
  if (w.focused == focused) return;
  w.focused = focused;
  w.objectRegistry.ForEachAwake("OnApplicationFocus", [&](Component* c) { c->OnApplicationFocus(focused); });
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

Event<>& Engine::Phase(FramePhase phase) { return world_->phases[static_cast<int>(phase)]; }

int Engine::AddPhaseCallback(FramePhase phase, std::function<void()> callback) {
  return static_cast<int>(Phase(phase).Add(std::move(callback)));
}

void Engine::RemovePhaseCallback(int id) {
  if (id == 0) return;
  // The id does not tell its phase, so each one is tried. Tokens come from one process-wide
  // counter, so no handler in another phase shares the number.
  for (auto& phase : world_->phases) phase.Remove(static_cast<Event<>::Token>(id));
}

}  // namespace platform::engine
