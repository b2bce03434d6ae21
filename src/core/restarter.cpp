/*
 * Runs the soft restart over one process-wide state: the hooks, the kept types and a pending flag.
 * GoToStartScene raises the flag, calls the hooks, destroys the objects that no kept type claims,
 * raises the event and hands LoadStartScene to a coroutine. The flag drops when the load
 * completes, when it cannot begin or when the coroutine does not start. Hooks and further kept
 * types have to be registered before the restart to affect it.
 */
#include "core/restarter.h"

#include <map>

#include "core/coroutine_controller.h"
#include "core/coroutine_manager.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/sdk/log_viewer.h"
#include "server_client/trelk_communicator.h"

namespace core {

namespace engine = platform::engine;

namespace {

constexpr const char* kStartScene = "Start";
constexpr float kLoadDelay = 0.5f;

struct ProcessState {
  Restarter::Hooks hooks;
  std::map<std::type_index, std::function<bool(const engine::GameObject&)>> kept;
  bool coreTypesKept = false;
  bool pending = false;
};
ProcessState& RestartState() {
  static ProcessState state;
  return state;
}

}  // namespace

void Restarter::SetHooks(Hooks hooks) { RestartState().hooks = std::move(hooks); }

void Restarter::Keep(std::type_index type, std::function<bool(const engine::GameObject&)> carriesKeptType) {
  RestartState().kept[type] = std::move(carriesKeptType);
}

void Restarter::KeepCoreTypes() {
  auto& state = RestartState();
  // The flag lives in the state, so after ResetProcessState the next IsKept call registers these
  // types again.
  if (state.coreTypesKept) return;
  state.coreTypesKept = true;
  KeepType<platform::sdk::LogViewer>();
  KeepType<PlayerPrefsHelper>();
  KeepType<server_client::TrelkCommunicator>();
  KeepType<CoroutineManager>();
}

// Registering the core types here means they are kept even if nobody called Keep; one matching
// type is enough.
bool Restarter::IsKept(const engine::GameObject& go) {
  KeepCoreTypes();
  for (const auto& [type, carries] : RestartState().kept)
    if (carries(go)) return true;
  return false;
}

bool Restarter::Pending() { return RestartState().pending; }

void Restarter::GoToStartScene() {
  auto& state = RestartState();
  if (state.pending) {
    // One restart at a time: a second call would load "Start" twice.
    engine::Log::Warning("Soft restart already pending: ignored");
    return;
  }
  // Raised before the hooks run, so a hook that calls GoToStartScene again is turned away.
  state.pending = true;
  const Hooks& hooks = state.hooks;
  if (hooks.leaveServerRoom) hooks.leaveServerRoom();
  // Without a realtimeConnected hook the room is not left here, but disconnectRealtime still runs.
  if (hooks.realtimeConnected && hooks.realtimeConnected() && hooks.leaveRealtimeRoom) hooks.leaveRealtimeRoom();
  if (hooks.disconnectRealtime) hooks.disconnectRealtime();
  if (hooks.castSoftRestart) hooks.castSoftRestart();
  engine::Log::Warning("Soft restart...");
  for (engine::GameObject* go : engine::Object::FindObjectsOfType<engine::GameObject>())
    if (go && !IsKept(*go)) engine::Object::Destroy(go);
  EventController::Invoke(EventMessage::OnSoftRestart);
  // On the free host, so the stop of every routine above does not end it.
  if (!CoroutineController::StartFreeCoroutine(LoadStartScene())) state.pending = false;
}

engine::Routine Restarter::LoadStartScene() {
  co_await engine::WaitForSecondsRealtime{kLoadDelay};
  auto load = engine::SceneManager::LoadScene(kStartScene, engine::LoadSceneMode::Single);
  if (!load) {
    engine::Log::Error("Soft restart: \"Start\" could not be loaded");
    // Without this reset every later restart would be ignored as already pending.
    RestartState().pending = false;
    co_return;
  }
  load->OnCompleted([] { RestartState().pending = false; });
}

void Restarter::ResetProcessState() { RestartState() = ProcessState{}; }

}  // namespace core
