#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/game_object.h"

namespace platform::engine {

class GameObject;
class Component;

// Fills a fresh object with the template's components and children. Create
// children with GameObject::Create(name, parent) so they are built before
// they wake.
using PrefabBuilder = std::function<void(GameObject& root)>;

// An object template registered by resource path. Instantiate() builds a
// copy with the factory; Root() is the template's own object, built once,
// never active and never found, for reading its settings.
class Prefab {
 public:
  Prefab(std::string path, std::string name, PrefabBuilder builder);
  ~Prefab();

  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  const PrefabBuilder& Builder() const { return builder_; }
  GameObject* Root() const;
  template <class T>
  T* GetComponent() const;

 private:
  std::string path_;
  std::string name_;
  PrefabBuilder builder_;
  mutable GameObject* root_ = nullptr;
};

struct TextAsset {
  std::string name;
  std::string text;
};

// Assets of the current engine, registered in code by path ("Prefabs/Car").
// Paths use '/', no leading slash.
class Resources {
 public:
  static Prefab* RegisterPrefab(std::string path, PrefabBuilder builder);
  static TextAsset* RegisterText(std::string path, std::string text);
  template <class T>
  static T* Register(std::string path, std::shared_ptr<T> asset) {
    T* raw = asset.get();
    RegisterAny(std::move(path), std::type_index(typeid(T)), std::shared_ptr<void>(std::move(asset)));
    return raw;
  }

  // nullptr when nothing of type T is registered under the path.
  template <class T>
  static T* Load(std::string_view path) {
    return static_cast<T*>(LoadAny(path, std::type_index(typeid(T))));
  }
  static Prefab* LoadPrefab(std::string_view path) { return Load<Prefab>(path); }
  static std::optional<std::string> LoadText(std::string_view path);
  // Everything of type T under the folder (and its subfolders), ordered by path.
  template <class T>
  static std::vector<T*> LoadAll(std::string_view folder) {
    std::vector<T*> out;
    for (void* p : LoadAllAny(folder, std::type_index(typeid(T)))) out.push_back(static_cast<T*>(p));
    return out;
  }
  static bool Exists(std::string_view path);

 private:
  static void RegisterAny(std::string path, std::type_index type, std::shared_ptr<void> asset);
  static void* LoadAny(std::string_view path, std::type_index type);
  static std::vector<void*> LoadAllAny(std::string_view folder, std::type_index type);
};

// Read-only files shipped with the application, under the package folder.
// Paths are relative; absolute paths and ".." are refused.
class PackageFiles {
 public:
  static bool Exists(std::string_view relativePath);
  static std::optional<std::vector<std::uint8_t>> ReadAllBytes(std::string_view relativePath);
  static std::optional<std::string> ReadAllText(std::string_view relativePath);
  // The resolved path, or nullopt when the relative path is refused.
  static std::optional<std::filesystem::path> Resolve(std::string_view relativePath);
};

template <class T>
T* Prefab::GetComponent() const {
  GameObject* root = Root();
  return root ? root->template GetComponent<T>() : nullptr;
}

}  // namespace platform::engine
