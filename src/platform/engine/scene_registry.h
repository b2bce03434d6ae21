#pragma once

// Engine internals: registered and loaded scenes, pending loads. Not for game
// code.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/scene_manager.h"

namespace platform::engine::detail {

struct World;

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

struct SceneRegistry {
  explicit SceneRegistry(World& world);

  World& world;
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

  SceneRecord* FindScene(int handle);
  SceneRecord* FindSceneByName(std::string_view name);
  Scene MakeScene(int handle) const;
  void DestroySceneObjects(int handle);
  int PersistentSceneHandle();

  // ---- frame pass: loads and unloads asked for since the last frame
  void ProcessSceneOps();
};

}  // namespace platform::engine::detail
