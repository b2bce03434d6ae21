/*
 * Puts static calls in front of the scene state held by the current World. Queries answer at once
 * and copy Scene values out, while loads and unloads are only checked here and queued in sceneOps.
 * SceneRegistry::ProcessSceneOps carries them out later and completes the AsyncOperation handed
 * back here. Without a current World, queries give false, zero or an empty Scene, and requests
 * give null.
 */
#include "platform/engine/scene_manager.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace {
detail::World* W() { return detail::CurrentWorld(); }
}  // namespace

bool Scene::IsLoaded() const {
  auto* w = W();
  // The persistent scene has no record in the scene list, so its handle is compared separately.
  // The zero test matters because persistentScene is 0 until first asked for, and an empty Scene
  // would then count as loaded.
  return w && handle_ != 0 && (w->sceneRegistry.FindScene(handle_) || handle_ == w->sceneRegistry.persistentScene);
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  auto* w = W();
  if (!w || handle_ == 0) return out;
  // Walks the objects of the whole world, not of one scene, so the cost grows with the world.
  for (GameObject* go : w->objectRegistry.objects)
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
  // Set before the callbacks run: a callback that calls OnCompleted again gets its new one run at
  // once, not added to a list already taken.
  done_ = true;
  auto callbacks = std::move(callbacks_);
  for (auto& c : callbacks) c();
}

void SceneManager::RegisterScene(std::string name, int buildIndex, SceneBuilder builder) {
  auto* w = W();
  if (!w) return;
  // Copied first because name is moved into the record below, and indexing by name could then see
  // an emptied string.
  std::string key = name;
  w->sceneRegistry.registeredScenes[key] = {std::move(name), buildIndex, std::move(builder)};
}

bool SceneManager::IsRegistered(std::string_view name) {
  auto* w = W();
  return w && w->sceneRegistry.registeredScenes.find(name) != w->sceneRegistry.registeredScenes.end();
}

std::shared_ptr<AsyncOperation> SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  auto* w = W();
  if (!w) return nullptr;
  if (w->sceneRegistry.registeredScenes.find(name) == w->sceneRegistry.registeredScenes.end()) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: it is not registered");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  // Nothing looks for a scene already loaded, so two additive loads of one name give two records
  // with different handles.
  w->sceneRegistry.sceneOps.push_back({false, std::string(name), mode, op});
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
  auto* w = W();
  if (!w) return nullptr;
  // The map is ordered by name, so if two scenes share a build index the first name in that order
  // wins.
  for (const auto& [name, reg] : w->sceneRegistry.registeredScenes)
    if (reg.buildIndex == buildIndex) return LoadScene(name, mode);
  Log::Error("Scene with build index " + std::to_string(buildIndex) +
             " couldn't be loaded: it is not registered");
  return nullptr;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
  auto* w = W();
  if (!w || !w->sceneRegistry.FindSceneByName(name)) return nullptr;
  auto op = std::make_shared<AsyncOperation>();
  // The mode is a filler that unloading ignores. The name is looked up again when the request
  // runs, so a scene gone by then still completes the operation.
  w->sceneRegistry.sceneOps.push_back({true, std::string(name), LoadSceneMode::Single, op});
  return op;
}

Scene SceneManager::GetActiveScene() { return W() ? W()->sceneRegistry.MakeScene(W()->sceneRegistry.activeScene) : Scene(); }

bool SceneManager::SetActiveScene(const Scene& scene) {
  auto* w = W();
  // Refuses an empty Scene and the persistent one, as neither has a record in the list.
  if (!w || !w->sceneRegistry.FindScene(scene.Handle())) return false;
  if (w->sceneRegistry.activeScene != scene.Handle()) {
    Scene previous = w->sceneRegistry.MakeScene(w->sceneRegistry.activeScene);
    w->sceneRegistry.activeScene = scene.Handle();
    w->sceneRegistry.activeSceneChanged.Invoke(previous, w->sceneRegistry.MakeScene(w->sceneRegistry.activeScene));
  }
  return true;
}

Scene SceneManager::GetSceneByName(std::string_view name) {
  auto* w = W();
  if (!w) return {};
  auto* rec = w->sceneRegistry.FindSceneByName(name);
  return rec ? Scene(rec->handle, rec->name, rec->buildIndex) : Scene();
}

Scene SceneManager::GetSceneByBuildIndex(int buildIndex) {
  auto* w = W();
  if (!w) return {};
  // The first match in load order wins. Asking for -1 finds the starting "Untitled" scene while it
  // is loaded.
  for (const auto& s : w->sceneRegistry.scenes)
    if (s.buildIndex == buildIndex) return Scene(s.handle, s.name, s.buildIndex);
  return {};
}

Scene SceneManager::GetSceneAt(int index) {
  auto* w = W();
  // The index is a place in load order, so it shifts when an earlier scene is unloaded.
  if (!w || index < 0 || index >= static_cast<int>(w->sceneRegistry.scenes.size())) return {};
  const auto& s = w->sceneRegistry.scenes[index];
  return Scene(s.handle, s.name, s.buildIndex);
}

int SceneManager::SceneCount() { return W() ? static_cast<int>(W()->sceneRegistry.scenes.size()) : 0; }

bool SceneManager::IsSceneLoaded(std::string_view name) { return W() && W()->sceneRegistry.FindSceneByName(name); }

EngineEvent<Scene, LoadSceneMode>& SceneManager::SceneLoaded() {
  // Gives callers something to refer to without a World. Handlers connected to it do not carry
  // over to a World made later.
  static EngineEvent<Scene, LoadSceneMode> none;
  return W() ? W()->sceneRegistry.sceneLoaded : none;
}

EngineEvent<Scene>& SceneManager::SceneUnloaded() {
  static EngineEvent<Scene> none;
  return W() ? W()->sceneRegistry.sceneUnloaded : none;
}

EngineEvent<Scene, Scene>& SceneManager::ActiveSceneChanged() {
  static EngineEvent<Scene, Scene> none;
  return W() ? W()->sceneRegistry.activeSceneChanged : none;
}

}  // namespace platform::engine
