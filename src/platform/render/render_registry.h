#pragma once

#include <vector>

namespace platform::render {

class Camera;
class Light;
class MeshRenderer;

// The enabled cameras, lights and meshes of the current engine, kept by the
// components themselves as they switch on and off, so a frame reads them
// without searching the scene.
struct RenderRegistry {
  std::vector<Camera*> cameras;
  std::vector<Light*> lights;
  std::vector<MeshRenderer*> meshes;

  static RenderRegistry& Current();

  template <class T>
  static void Add(std::vector<T*>& list, T* item) {
    if (item->registryIndex_ >= 0) return;
    item->registryIndex_ = static_cast<int>(list.size());
    list.push_back(item);
  }
  template <class T>
  static void Remove(std::vector<T*>& list, T* item) {
    const int i = item->registryIndex_;
    if (i < 0 || i >= static_cast<int>(list.size()) || list[i] != item) return;
    list[i] = list.back();
    list[i]->registryIndex_ = i;
    list.pop_back();
    item->registryIndex_ = -1;
  }
};

}  // namespace platform::render
