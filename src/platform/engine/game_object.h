#pragma once

#include <memory>
#include <typeinfo>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

namespace platform::engine {

class Scene;
class Prefab;

namespace detail {
struct World;
struct ObjectRegistry;
struct RoutineScheduler;
struct SceneRegistry;
// Every live component of loaded scenes, in creation order (with gaps).
const std::vector<Component*>& AllComponents();
// The live components of loaded scenes that `cast` turns into the type
// `asked` (the cast's result, as void*), in creation order; only the first
// when `firstOnly`. Looks only at the concrete types that are one.
void FindComponents(const std::type_info& asked, void* (*cast)(Component*), bool includeInactive, bool firstOnly,
                    std::vector<void*>& out);
template <class T>
void* CastComponent(Component* c) {
  return dynamic_cast<T*>(c);
}
const std::vector<GameObject*>& AllGameObjects();
}  // namespace detail

// An object in a scene: a name, tag, layer, active flag, a Transform and
// components. The engine owns it; create with Create() and remove with
// Object::Destroy().
class GameObject final : public Object {
 public:
  // A new active object in the active scene (or under `parent`, in its scene).
  static GameObject* Create(std::string name = "New Game Object", Transform* parent = nullptr);
  // First active object with the name; nullptr when none.
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  ~GameObject() override;

  Transform* GetTransform() const { return transform_; }
  GameObject* GetGameObject() { return this; }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  // Runs wake/enable or disable hooks of every component whose state
  // changes; deactivating ends the routines of those components.
  void SetActive(bool active);

  Scene GetScene() const;
  // Kept across single scene loads.
  bool IsPersistent() const;
  // A template's own object (never active, never found).
  bool IsAsset() const { return asset_; }
  // The template it was built from, if any.
  const Prefab* Origin() const { return origin_; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
    static_assert(!std::is_same_v<T, Transform>, "every object already has a Transform");
    return static_cast<T*>(
        AddComponent(std::make_unique<T>(std::forward<Args>(args)...), detail::HookMask<T>()));
  }
  Component* AddComponent(std::unique_ptr<Component> component, std::uint8_t hookMask = 0b111);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroying_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    AppendComponents(out);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_ && !asset_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->Children()) {
      GameObject* go = child->GetGameObject();
      if (!includeInactive && !go->activeSelf_) continue;
      if (auto* t = go->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    AppendInChildren(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const Transform* t = transform_; t; t = t->Parent()) {
      GameObject* go = t->GetGameObject();
      if (!includeInactive && !go->activeInHierarchy_ && !go->asset_) continue;
      if (auto* c = go->GetComponent<T>()) return c;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInParent(bool includeInactive = false) const {
    std::vector<T*> out;
    for (const Transform* t = transform_; t; t = t->Parent()) {
      GameObject* go = t->GetGameObject();
      if (!includeInactive && !go->activeInHierarchy_ && !go->asset_) continue;
      go->AppendComponents(out);
    }
    return out;
  }
  // Live components in the order they were added (the Transform first).
  std::vector<Component*> Components() const;

 private:
  friend class Object;
  friend class Component;
  friend class Transform;
  friend class Prefab;
  friend class Engine;
  friend struct detail::World;
  friend struct detail::ObjectRegistry;
  friend struct detail::RoutineScheduler;
  friend struct detail::SceneRegistry;

  explicit GameObject(std::string name);

  template <class T>
  void AppendComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (!c->destroying_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  template <class T>
  void AppendInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && !asset_) return;
    AppendComponents(out);
    for (Transform* child : transform_->Children())
      child->GetGameObject()->AppendInChildren(out, includeInactive);
  }

  std::vector<std::unique_ptr<Component>> components_;
  Transform* transform_ = nullptr;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  int scene_ = 0;  // scene handle; 0 for template objects
  int registryIndex_ = -1;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool asset_ = false;
  bool building_ = false;
  bool destroying_ = false;
  const Prefab* origin_ = nullptr;
};

// ---- templates of Component and Object that need GameObject ----

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
std::vector<T*> Component::GetComponents() const {
  return gameObject_->GetComponents<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
  return gameObject_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return gameObject_->GetComponentInParent<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInParent(bool includeInactive) const {
  return gameObject_->GetComponentsInParent<T>(includeInactive);
}
template <class T, class... Args>
T* Component::AddComponent(Args&&... args) const {
  return gameObject_->AddComponent<T>(std::forward<Args>(args)...);
}

namespace detail {
// Index path of a component inside its template object, for Instantiate of
// a component.
std::vector<int> ComponentPath(const Component* component);
Component* ComponentAt(GameObject* root, const std::vector<int>& path);
const GameObject* RootOf(const Component* component);
}  // namespace detail

template <class T, class>
T* Object::Instantiate(const T* original) {
  if (!original) return nullptr;
  GameObject* copy = Instantiate(detail::RootOf(original));
  return copy ? dynamic_cast<T*>(detail::ComponentAt(copy, detail::ComponentPath(original))) : nullptr;
}
template <class T, class>
T* Object::Instantiate(const T* original, Transform* parent, bool instantiateInWorldSpace) {
  if (!original) return nullptr;
  GameObject* copy = Instantiate(detail::RootOf(original), parent, instantiateInWorldSpace);
  return copy ? dynamic_cast<T*>(detail::ComponentAt(copy, detail::ComponentPath(original))) : nullptr;
}
template <class T, class>
T* Object::Instantiate(const T* original, const Vector3& position, const Quaternion& rotation,
                       Transform* parent) {
  if (!original) return nullptr;
  GameObject* copy = Instantiate(detail::RootOf(original), position, rotation, parent);
  return copy ? dynamic_cast<T*>(detail::ComponentAt(copy, detail::ComponentPath(original))) : nullptr;
}

template <class T>
T* Object::FindObjectOfType(bool includeInactive) {
  if constexpr (std::is_base_of_v<GameObject, T>) {
    for (GameObject* go : detail::AllGameObjects())
      if (go && !go->destroying_ && (includeInactive || go->ActiveInHierarchy())) return go;
  } else {
    std::vector<void*> found;
    detail::FindComponents(typeid(T), &detail::CastComponent<T>, includeInactive, true, found);
    if (!found.empty()) return static_cast<T*>(found.front());
  }
  return nullptr;
}

template <class T>
std::vector<T*> Object::FindObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  if constexpr (std::is_base_of_v<GameObject, T>) {
    for (GameObject* go : detail::AllGameObjects())
      if (go && !go->destroying_ && (includeInactive || go->ActiveInHierarchy())) out.push_back(go);
  } else {
    std::vector<void*> found;
    detail::FindComponents(typeid(T), &detail::CastComponent<T>, includeInactive, false, found);
    out.reserve(found.size());
    for (void* p : found) out.push_back(static_cast<T*>(p));
  }
  return out;
}

}  // namespace platform::engine
