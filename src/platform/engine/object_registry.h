#pragma once

// Engine internals: the live objects and components of the scenes. Not for
// game code.

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/guard.h"
#include "platform/engine/object.h"

namespace platform::engine::detail {

struct World;

struct DeferredDestroy {
  WeakRef<Object> target;
  double due;
};

struct ObjectRegistry {
  explicit ObjectRegistry(World& world) : world(world) {}

  World& world;
  std::vector<std::unique_ptr<GameObject>> owned;  // scene objects, by registryIndex_
  std::vector<GameObject*> objects;                // the same, as plain pointers
  std::vector<std::unique_ptr<GameObject>> assets; // template objects
  std::vector<Component*> components;              // scene components but transforms
  // Components whose type overrides FixedUpdate, Update, LateUpdate.
  std::vector<Component*> hookLists[3];
  std::vector<Component*> pendingStart;
  std::vector<GameObject*> needsSweep;             // objects with dead components
  // The same components by concrete type, each group in creation order, so a
  // search by type looks only at the types that are one.
  std::vector<std::vector<Component*>> typeGroups;
  std::unordered_map<std::type_index, int> groupOfType;
  // Per type searched for: whether each group's type is one (-1: not known yet).
  std::unordered_map<std::type_index, std::vector<std::int8_t>> groupIsA;
  std::vector<DeferredDestroy> deferred;
  bool objectsDead = false;
  bool componentsDead = false;
  std::vector<GameObject*> deadObjects;  // to free at the sweep
  std::size_t componentHoles = 0;        // empty entries of `components` and the type groups
  std::size_t objectHoles = 0;           // empty entries of `owned` and `objects`

  GameObject* NewObject(std::string name, Transform* parent, bool asset, bool building);
  void Register(GameObject* go, std::unique_ptr<GameObject> owner);
  void AttachComponent(GameObject* go, std::unique_ptr<Component> component, Component*& out);
  void RefreshActive(GameObject* go);
  void ActivateComponent(Component* c);
  void DeactivateComponent(Component* c);
  void QueueStart(Component* c);
  void DestroyNow(Object* object);
  void DestroyObjectNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void DestroyAll();
  void Unlist(Component* c);
  // The live components `cast` accepts (cast gives the pointer as the type
  // searched for, or nullptr), in creation order; the first only when asked.
  void FindOfType(const std::type_info& asked, void* (*cast)(Component*), bool includeInactive, bool firstOnly,
                  std::vector<void*>& out);
  void SetSceneRecursive(GameObject* go, int scene, bool asset);
  GameObject* InstantiateObject(const GameObject* original, Transform* parent, bool worldSpace,
                                const Vector3* position, const Quaternion* rotation);
  GameObject* CopyStructure(const GameObject* original, Transform* parent);

  // ---- frame passes
  void RunStarts();
  // Calls hook `k` (0 FixedUpdate, 1 Update, 2 LateUpdate) of every runnable component.
  void RunHooks(int k);
  void RunDeferredDestroys(double now);
  // Calls `hook` on every awake component of an active object.
  template <class F>
  void ForEachAwake(const char* what, F&& hook);
  void Sweep();
};

template <class F>
void ObjectRegistry::ForEachAwake(const char* what, F&& hook) {
  // Hooks may add components: walk by index.
  for (std::size_t i = 0; i < components.size(); ++i) {
    Component* c = components[i];
    if (c && c->awoken_ && c->gameObject_->activeInHierarchy_) Guard(what, [&] { hook(c); });
  }
}

}  // namespace platform::engine::detail
