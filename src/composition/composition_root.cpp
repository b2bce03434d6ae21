/*
 * Brings the application core up once and relays engine notifications to the event bus. Awake
 * counts the roots alive to decide whether this one is the persistent root; only then does it
 * build the registry and container, run the assets and connect the scene hooks. From then on the
 * handlers pass on scene, pause and focus changes. OnDestroy uses the count left by Awake to tell
 * whether there is a core to take down.
 */
#include "composition/composition_root.h"

#include <string>
#include <utility>

#include "core/base_event_message.h"
#include "composition/sub_container_so.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/i_service_provider.h"
#include "core/service_provider.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace composition {

namespace engine = platform::engine;

namespace {
constexpr const char* kTag = "<color=cyan>[CompositionRoot]: </color>";
}

CompositionRoot::CompositionRoot(std::vector<std::shared_ptr<SubContainerSO>> subContainers)
    : _subContainers(std::move(subContainers)) {}

// The hooks capture `this`, so they are cut here too, for a root whose OnDestroy returned early or
// did not run.
CompositionRoot::~CompositionRoot() { Unhook(); }

void CompositionRoot::Awake() {
  engine::Application::SetTargetFrameRate(60);
  engine::Application::SetSleepTimeout(engine::SleepTimeout::NeverSleep);

  _objects.clear();
  // The search finds this root as well, so a count of 1 means it is alone. The list is not
  // refreshed later: the first root keeps its 1 when a duplicate appears.
  for (CompositionRoot* root : FindObjectsOfType<CompositionRoot>(true)) _objects.emplace_back(root);
  if (_objects.size() >= 2) {
    // The start scene loaded again: the persistent root carries on.
    Destroy(GetGameObject());
    return;
  }

  DontDestroyOnLoad(GetGameObject());
  _registry = std::make_unique<core::DIService>();
  _container = _registry->GenerateContainer();
  // Registered ahead of the loop, so the provider is already in the registry when the first
  // asset's Init runs. Null assets are skipped.
  _registry->RegisterInstance<core::IServiceProvider>(std::make_shared<core::ServiceProvider>(*_container));
  // A failure here is not caught: start-up ends at that point (the engine logs it).
  for (const auto& asset : _subContainers)
    if (asset) asset->Init(*_registry, *_container);

  // Connected last, so this root forwards no scene event until every asset has finished its
  // registrations.
  loadedHook_ = engine::SceneManager::SceneLoaded().Connect(
      [this](engine::Scene scene, engine::LoadSceneMode) { OnSceneLoaded(scene); });
  unloadedHook_ = engine::SceneManager::SceneUnloaded().Connect([this](engine::Scene scene) { OnSceneUnloaded(scene); });
}

void CompositionRoot::OnSceneLoaded(const engine::Scene& scene) {
  engine::Log::Info(std::string(kTag) + std::string(core::BaseEventMessage::ON_PRE_LOADED_SCENE) + " " +
                    std::to_string(scene.BuildIndex()) + " (" + scene.Name() + ")");
  // Listeners receive only the build index, for example 0 for "Start".
  core::EventController::Invoke(core::BaseEventMessage::ON_PRE_LOADED_SCENE, scene.BuildIndex());
}

void CompositionRoot::OnSceneUnloaded(const engine::Scene& scene) {
  engine::Log::Info(std::string(kTag) + std::string(core::BaseEventMessage::ON_PRE_UNLOADED_SCENE) + " " +
                    std::to_string(scene.BuildIndex()) + " (" + scene.Name() + ")");
  core::EventController::Invoke(core::BaseEventMessage::ON_PRE_UNLOADED_SCENE, scene.BuildIndex());
  // Listeners of destroyed scene objects go once the unload has been told.
  core::EventController::CheckMonoSubscribers();
}

void CompositionRoot::OnApplicationPause(bool paused) {
  core::EventController::Invoke(core::BaseEventMessage::ON_APPLICATION_PAUSE, paused);
}

void CompositionRoot::OnApplicationFocus(bool focused) {
  core::EventController::Invoke(core::BaseEventMessage::ON_APPLICATION_FOCUS, focused);
}

void CompositionRoot::Unhook() {
  loadedHook_.Disconnect();
  unloadedHook_.Disconnect();
}

void CompositionRoot::OnDestroy() {
  if (_objects.size() != 1) return;  // a duplicate that destroyed itself
  // Coroutines stop before the bus and the container go, so none resumes against services already
  // released.
  core::CoroutineController::StopAllCoroutines();
  Unhook();
  // The bus goes first, so no service is called by an event while it is disposed.
  core::EventController::RemoveAll();
  // Null if Awake ended before the container was made.
  if (_container) _container->ReleaseAll();
}

}  // namespace composition
