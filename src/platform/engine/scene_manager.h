#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine_event.h"

namespace platform::engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

// A value that names a loaded (or once loaded) scene.
class Scene {
 public:
  Scene() = default;
  Scene(int handle, std::string name, int buildIndex)
      : handle_(handle), name_(std::move(name)), buildIndex_(buildIndex) {}

  const std::string& Name() const { return name_; }
  int BuildIndex() const { return buildIndex_; }
  int Handle() const { return handle_; }
  bool IsValid() const { return handle_ != 0; }
  bool IsLoaded() const;
  std::vector<GameObject*> GetRootGameObjects() const;
  friend bool operator==(const Scene& a, const Scene& b) { return a.handle_ == b.handle_; }

 private:
  int handle_ = 0;
  std::string name_;
  int buildIndex_ = -1;
};

// A scene load or unload that completes in a later frame.
class AsyncOperation {
 public:
  bool IsDone() const { return done_; }
  float Progress() const { return done_ ? 1.0f : 0.0f; }
  // Called once when done (at once if already done).
  void OnCompleted(std::function<void()> callback);
  void Complete();

 private:
  bool done_ = false;
  std::vector<std::function<void()>> callbacks_;
};

// Objects created while a builder runs belong to the scene being built.
using SceneBuilder = std::function<void(const Scene&)>;

class SceneManager {
 public:
  // Scenes are built in code. Registering a name again replaces it.
  static void RegisterScene(std::string name, int buildIndex, SceneBuilder builder);
  static bool IsRegistered(std::string_view name);

  // Loads complete at the start of the next frame. A single load destroys
  // every object of the loaded scenes except persistent ones first.
  static std::shared_ptr<AsyncOperation> LoadScene(std::string_view name,
                                                   LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> LoadScene(int buildIndex,
                                                   LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name,
                                                        LoadSceneMode mode = LoadSceneMode::Single) {
    return LoadScene(name, mode);
  }
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex,
                                                        LoadSceneMode mode = LoadSceneMode::Single) {
    return LoadScene(buildIndex, mode);
  }
  // nullptr when the scene is not loaded.
  static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);

  static Scene GetActiveScene();
  static bool SetActiveScene(const Scene& scene);
  static Scene GetSceneByName(std::string_view name);
  static Scene GetSceneByBuildIndex(int buildIndex);
  static Scene GetSceneAt(int index);
  static int SceneCount();
  static bool IsSceneLoaded(std::string_view name);

  static EngineEvent<Scene, LoadSceneMode>& SceneLoaded();
  static EngineEvent<Scene>& SceneUnloaded();
  static EngineEvent<Scene, Scene>& ActiveSceneChanged();
};

}  // namespace platform::engine
