#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace platform::engine {

class GameObject;
class Transform;
class Engine;

namespace detail {
struct World;
struct ObjectRegistry;
struct RoutineScheduler;
struct SceneRegistry;
struct HookProbeTag {};
}

// Behaviour attached to a GameObject. Override the hooks you need; the engine
// calls them on the main thread in this order: Awake (once, when the object is
// first active), OnEnable, Start (once, before the first Update), then each
// frame FixedUpdate (per fixed step), Update, LateUpdate; OnDisable when the
// component or its object is switched off; OnDestroy when it goes. A failure
// thrown from a hook is logged and the frame goes on.
class Component : public Object {
 public:
  Component();
  ~Component() override;

  GameObject* GetGameObject() const { return gameObject_; }
  Transform* GetTransform() const;
  // A component reads the name of its object.
  const std::string& Name() const override;
  void SetName(std::string name) override;
  std::string ToString() const override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and on an object active in the hierarchy.
  bool IsActiveAndEnabled() const { return activeAndEnabled_; }
  const std::string& Tag() const;
  bool CompareTag(std::string_view tag) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;
  template <class T, class... Args>
  T* AddComponent(Args&&... args) const;

  // Runs the routine's first step now, then steps it each frame. A routine
  // cannot start on an inactive object (logged; an empty handle comes back).
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(const RoutineHandle& routine);
  void StopAllCoroutines();
  // Routines of this host that still run.
  int RunningCoroutineCount() const;

  // Seen through a type only while it declares no hook of that name (its own
  // declaration hides these), which tells the frame loop which hooks a type
  // overrides, final and private overrides included. They do nothing.
  static void FixedUpdate(detail::HookProbeTag) {}
  static void Update(detail::HookProbeTag) {}
  static void LateUpdate(detail::HookProbeTag) {}

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

  // A copy of this component's settings, for Instantiate of an object that
  // did not come from a template. Components that return nullptr are left
  // out of such copies (logged).
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }

 private:
  friend class Engine;
  friend class GameObject;
  friend class Transform;
  friend struct detail::World;
  friend struct detail::ObjectRegistry;
  friend struct detail::RoutineScheduler;
  friend struct detail::SceneRegistry;

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool activeAndEnabled_ = false;
  bool runnable_ = false;  // started and active-and-enabled: gets the per-frame hooks
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroying_ = false;
  bool isTransform_ = false;
  int routineCount_ = 0;
  int registryIndex_ = -1;
  // Which per-frame hooks the type overrides (FixedUpdate, Update, LateUpdate),
  // so the frame loop visits only components that do work there.
  std::uint8_t hooks_ = 0b111;
  int listIndex_[3] = {-1, -1, -1};
  // Its place among the components of its concrete type (FindObjectsOfType).
  int typeGroup_ = -1;
  int groupIndex_ = -1;
};

namespace detail {

// Whether T declares a per-frame hook of its own (or inherits one from a
// base between it and Component), found at compile time.
template <class T>
constexpr std::uint8_t HookMask() {
  constexpr bool fixed = !requires { T::FixedUpdate(HookProbeTag{}); };
  constexpr bool update = !requires { T::Update(HookProbeTag{}); };
  constexpr bool late = !requires { T::LateUpdate(HookProbeTag{}); };
  return static_cast<std::uint8_t>((fixed ? 1 : 0) | (update ? 2 : 0) | (late ? 4 : 0));
}

}  // namespace detail
}  // namespace platform::engine

#include "platform/engine/transform.h"
