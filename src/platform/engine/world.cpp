/*
 * Runs the engine's frame: Step measures time, then drives scene changes, starts, fixed steps,
 * updates, routines, destroys and queued main-thread work in a fixed order, with phase callbacks
 * between them. It also keeps engine-local values in tables by slot. Lookups go to the current
 * world's table, or to a process-wide detached one when there is no world or its locals are
 * closed. Destroying or adopting values raises g_localsEpoch.
 */
#include "platform/engine/world.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "platform/engine/engine_local.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"

namespace platform::engine::detail {
namespace {

std::filesystem::path MakeTempFolder() {
  static std::atomic<int> counter{0};
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // Process id and counter keep folders apart between processes and between worlds of one process.
  auto dir = base / ("blockdrift-engine-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)));
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace

void LogFailure(const char* what, const char* message) {
  const std::string text = std::string("Failure in ") + what + ": " + message;
  Log::Error(text);
  Log::ReportException(text);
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
}

World::~World() { CloseLocals(); }

void World::CloseLocals() {
  // Set before clearing, so a local that a destructor asks for doesn't go into the table being
  // emptied.
  localsClosed = true;
  ++g_localsEpoch;
  locals.Clear();
}

void* LocalTable::Get(int slot, void* (*make)(), void (*destroy)(void*)) {
  if (static_cast<std::size_t>(slot) < values.size() && values[slot].value) return values[slot].value;
  void* value = make();
  // `make` may have made other locals and grown the table.
  if (static_cast<std::size_t>(slot) >= values.size()) values.resize(slot + 1);
  values[slot] = {value, destroy};
  // Added after make returns, so a local that make itself asked for stands earlier in the order
  // and outlives this one when the table is cleared.
  order.push_back(slot);
  return value;
}

void LocalTable::Clear() {
  // A destructor may still reach for another local: take each out first.
  while (!order.empty()) {
    const int slot = order.back();
    order.pop_back();
    Local local = values[slot];
    values[slot] = {};
    ++g_localsEpoch;
    if (local.value) local.destroy(local.value);
    ++g_localsEpoch;
  }
}

namespace {
// Never destroyed: values made late at exit must not outlive their table.
LocalTable& Detached() {
  static LocalTable* table = new LocalTable();
  return *table;
}
}  // namespace

void AdoptDetachedLocals(World& world) {
  LocalTable& detached = Detached();
  if (detached.order.empty()) return;
  // The world's own values are destroyed before the detached ones replace them.
  world.locals.Clear();
  world.locals = std::move(detached);
  detached = LocalTable{};
  ++g_localsEpoch;
}

std::uint64_t g_localsEpoch = 0;

int NewEngineLocalSlot() {
  static std::atomic<int> next{0};
  return next.fetch_add(1);
}

void* EngineLocalValue(int slot, void* (*make)(), void (*destroy)(void*)) {
  World* w = CurrentWorld();
  if (!w || w->localsClosed) return Detached().Get(slot, make, destroy);
  return w->locals.Get(slot, make, destroy);
}

void World::RunPhase(FramePhase phase) {
  phases[static_cast<int>(phase)].Raise(
      [](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          LogFailure("a frame callback", e.what());
        } catch (...) {
          LogFailure("a frame callback", "unknown failure");
        }
      });
}

void World::RunFixedSteps() {
  if (!(fixedDeltaTime > 0.0f)) {
    accumulator = 0.0;
    return;
  }
  accumulator += deltaTime;
  int steps = 0;
  // The most steps one frame may run: with a maximum of 0.25 and a step of 0.125 it is 2 + 1 = 3.
  // 0 means no cap.
  const int cap = maximumDeltaTime > 0.0f
                      ? std::max(1, static_cast<int>(maximumDeltaTime / fixedDeltaTime + 1.0f))
                      : 0;
  // The step is checked again each time because a hook may set it to 0. The 1e-9 lets a sum that
  // rounding left just short still count.
  while (fixedDeltaTime > 0.0f && accumulator + 1e-9 >= fixedDeltaTime) {
    accumulator -= fixedDeltaTime;
    fixedTime += fixedDeltaTime;
    inFixedStep = true;
    objectRegistry.RunHooks(0);
    RunPhase(FramePhase::AfterFixedStep);
    inFixedStep = false;
    if (cap && ++steps >= cap) {
      // Drops the backlog; otherwise slow steps would pile up still more steps for the next frame.
      accumulator = 0.0;
      break;
    }
  }
  if (accumulator < 0.0) accumulator = 0.0;
}

void World::RunQuitHooks() {
  if (quitHooksRan) return;
  // Set first, so the hooks run once even if one leads back here.
  quitHooksRan = true;
  objectRegistry.ForEachAwake("OnApplicationQuit", [](Component* c) { c->OnApplicationQuit(); });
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
  // Also catches NaN; a clock that went back gives a frame of length 0.
  if (!(unscaled > 0.0)) unscaled = 0.0;
  lastReal = now;
  frameReal = now;
  double dt = unscaled * timeScale;
  // Only scaled time is capped: after a 2 s stall at scale 1 with a maximum of 0.1, deltaTime is
  // 0.1 but unscaledDeltaTime is 2.
  if (maximumDeltaTime > 0.0f && dt > maximumDeltaTime) dt = maximumDeltaTime;
  unscaledDeltaTime = static_cast<float>(unscaled);
  deltaTime = static_cast<float>(dt);
  time += dt;
  unscaledTime += unscaled;

  Input::BeginFrame();
  sceneRegistry.ProcessSceneOps();
  RunPhase(FramePhase::FrameStart);
  objectRegistry.RunStarts();
  RunFixedSteps();
  objectRegistry.RunStarts();
  objectRegistry.RunHooks(1);
  routineScheduler.RunRoutines();
  RunPhase(FramePhase::AfterUpdate);
  objectRegistry.RunHooks(2);
  RunPhase(FramePhase::AfterLateUpdate);
  routineScheduler.RunEndOfFrameRoutines();
  objectRegistry.RunDeferredDestroys(time);
  dispatcher->RunPending();
  // Comes after the dispatcher, so a quit requested by queued work is handled in this frame.
  if (quitRequested) RunQuitHooks();
  RunPhase(FramePhase::FrameEnd);
  objectRegistry.Sweep();
  inStep = false;
}

}  // namespace platform::engine::detail
