/*
 * Keeps the list of loaded scenes and turns queued requests into changes of the world.
 * ProcessSceneOps takes the queue, destroys objects scene by scene, edits the list, runs builders,
 * tells listeners and then completes each operation. Handles come from one rising counter, so an
 * old Scene value matches nothing instead of naming a newer scene.
 */
#include "platform/engine/scene_registry.h"

#include "platform/engine/game_object.h"
#include "platform/engine/guard.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace platform::engine::detail {

SceneRegistry::SceneRegistry(World& world) : world(world) {
  // A scene to hold objects made before any scene loads.
  scenes.push_back({nextSceneHandle, "Untitled", -1});
  // The first scene gets handle 1 and the counter moves to 2; 0 stays free to mean no scene.
  activeScene = nextSceneHandle++;
}

int SceneRegistry::PersistentSceneHandle() {
  // Made on first use and not added to scenes, which is why a single load, walking that list,
  // passes its objects by.
  if (!persistentScene) persistentScene = nextSceneHandle++;
  return persistentScene;
}

SceneRecord* SceneRegistry::FindScene(int handle) {
  for (auto& s : scenes)
    if (s.handle == handle) return &s;
  return nullptr;
}

SceneRecord* SceneRegistry::FindSceneByName(std::string_view name) {
  for (auto& s : scenes)
    if (s.name == name) return &s;
  return nullptr;
}

Scene SceneRegistry::MakeScene(int handle) const {
  if (handle == 0) return {};
  if (handle == persistentScene) return Scene(handle, "DontDestroyOnLoad", -1);
  for (const auto& s : scenes)
    if (s.handle == handle) return Scene(s.handle, s.name, s.buildIndex);
  return {};
}

void SceneRegistry::DestroySceneObjects(int handle) {
  // Roots are collected first so that the object list is not being walked while objects are
  // destroyed.
  std::vector<GameObject*> roots;
  for (GameObject* go : world.objectRegistry.objects)
    if (go && go->IsAlive() && go->scene_ == handle && !go->GetTransform()->Parent()) roots.push_back(go);
  for (GameObject* go : roots) world.objectRegistry.DestroyObjectNow(go);
}

void SceneRegistry::ProcessSceneOps() {
  if (sceneOps.empty()) return;
  std::vector<SceneOp> ops;
  // Requests made by builders or handlers during this pass land in the emptied queue and wait for
  // the next pass, instead of growing the list being walked.
  ops.swap(sceneOps);
  for (auto& op : ops) {
    if (op.unload) {
      SceneRecord* rec = FindSceneByName(op.name);
      if (rec) {
        // Copied because rec points into scenes, and the erase below ends its use.
        Scene scene(rec->handle, rec->name, rec->buildIndex);
        DestroySceneObjects(scene.Handle());
        std::erase_if(scenes, [&](const SceneRecord& s) { return s.handle == scene.Handle(); });
        if (activeScene == scene.Handle()) {
          // Falls back to the oldest scene left: with 1, 3 and 4 loaded and 3 active, unloading 3
          // activates 1.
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
      // The copy outlives the clear below, so listeners hear of each unload when the old scenes
      // are already off the list.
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
      world.levelLoadTime = world.time;
    }
    int savedBuilding = buildingScene;
    buildingScene = handle;
    // Runs a copy, so a builder that registers its own name again does not replace the function
    // being run.
    SceneBuilder builder = reg->second.builder;
    if (builder) Guard("a scene builder", [&] { builder(scene); });
    buildingScene = savedBuilding;
    if (activeScene == handle && !(previousActive == scene)) activeSceneChanged.Invoke(previousActive, scene);
    sceneLoaded.Invoke(scene, op.mode);
    if (op.op) op.op->Complete();
  }
}

}  // namespace platform::engine::detail
