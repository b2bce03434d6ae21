#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform::engine {

class Object;
class GameObject;
class Component;
class Transform;
class Prefab;
struct Vector3;
struct Quaternion;

namespace detail {

// Shared between an object and every weak handle to it. The object flips
// `alive` off when it is destroyed; handles only read it, so the check is a
// single relaxed load. The count is atomic only so that a handle captured in
// work posted from another thread may be dropped there.
struct ControlBlock {
  std::atomic<std::uint32_t> refs{1};
  std::atomic<bool> alive{true};

  void Acquire() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

}  // namespace detail

// Thrown when code calls through a handle whose object is gone. The engine
// catches it around every hook and logs it, like any other failure.
class MissingReferenceError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The class name of a type without namespaces ("MainSceneLogic").
std::string ClassName(const std::type_info& type);
template <class T>
std::string ClassName() {
  return ClassName(typeid(T));
}

// Base of every engine object. Objects are owned by the engine; other code
// holds WeakRef handles, never owning pointers.
class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual const std::string& Name() const { return name_; }
  virtual void SetName(std::string name) {
    name_ = std::move(name);
    ++nameChanges_;
  }
  // Counts the renamings, so a test of the name can be kept until it changes.
  std::uint32_t NameChanges() const { return nameChanges_; }
  bool IsAlive() const { return control_->alive.load(std::memory_order_relaxed); }
  std::uint64_t GetInstanceID() const { return id_; }

  // "Name (TypeName)"; "null" once destroyed.
  virtual std::string ToString() const;
  // Same for a possibly null pointer.
  static std::string ToString(const Object* object);

  // Destroys at the end of the frame (or `delaySeconds` of scaled time later).
  // Destroying a component removes it from its object; destroying an object
  // destroys its children too.
  static void Destroy(Object* object, float delaySeconds = 0.0f);
  // Runs the disable and destroy hooks now; handles turn dead at once.
  static void DestroyImmediate(Object* object);
  // Keeps the object's root across single scene loads. Accepts an object or
  // one of its components.
  static void DontDestroyOnLoad(Object* object);

  // Copies of a template. The copy is named after the original with "(Clone)"
  // appended, built by the template's factory (or, for objects that did not
  // come from one, by copying their structure and cloneable components).
  static GameObject* Instantiate(const Prefab* original);
  static GameObject* Instantiate(const Prefab* original, Transform* parent,
                                 bool instantiateInWorldSpace = false);
  static GameObject* Instantiate(const Prefab* original, const Vector3& position,
                                 const Quaternion& rotation, Transform* parent = nullptr);
  static GameObject* Instantiate(const GameObject* original);
  static GameObject* Instantiate(const GameObject* original, Transform* parent,
                                 bool instantiateInWorldSpace = false);
  static GameObject* Instantiate(const GameObject* original, const Vector3& position,
                                 const Quaternion& rotation, Transform* parent = nullptr);
  // Instantiates the component's object and returns the matching component
  // of the copy.
  template <class T, class = std::enable_if_t<std::is_base_of_v<Component, T>>>
  static T* Instantiate(const T* original);
  template <class T, class = std::enable_if_t<std::is_base_of_v<Component, T>>>
  static T* Instantiate(const T* original, Transform* parent, bool instantiateInWorldSpace = false);
  template <class T, class = std::enable_if_t<std::is_base_of_v<Component, T>>>
  static T* Instantiate(const T* original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

  // First loaded component (or object) of type T on an active object, in
  // creation order; nullptr when none.
  template <class T>
  static T* FindObjectOfType(bool includeInactive = false);
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false);

  detail::ControlBlock* Control() const { return control_; }

 protected:
  // Flips the handles dead. Called by the engine when the object goes.
  void MarkDead() { control_->alive.store(false, std::memory_order_relaxed); }
  friend class Engine;

 private:
  std::string name_;
  std::uint32_t nameChanges_ = 0;
  detail::ControlBlock* control_;
  std::uint64_t id_;
};

// A handle that never dangles: Get() gives nullptr once the object is gone,
// and operator-> throws MissingReferenceError instead of calling into freed
// memory.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(std::nullptr_t) {}
  WeakRef(T* object) : ptr_(object), control_(object ? object->Control() : nullptr) {
    if (control_) control_->Acquire();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakRef(const WeakRef<U>& other) : WeakRef(static_cast<T*>(other.Get())) {}

  WeakRef(const WeakRef& other) : ptr_(other.ptr_), control_(other.control_) {
    if (control_) control_->Acquire();
  }
  WeakRef(WeakRef&& other) noexcept
      : ptr_(std::exchange(other.ptr_, nullptr)), control_(std::exchange(other.control_, nullptr)) {}
  WeakRef& operator=(WeakRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    std::swap(control_, other.control_);
    return *this;
  }
  ~WeakRef() {
    if (control_) control_->Release();
  }

  bool IsAlive() const { return control_ && control_->alive.load(std::memory_order_relaxed); }
  T* Get() const { return IsAlive() ? ptr_ : nullptr; }
  T* operator->() const {
    if (!IsAlive()) throw MissingReferenceError("The object of type " + ClassName<T>() +
                                                " has been destroyed or was never set.");
    return ptr_;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return IsAlive(); }
  void Reset() { *this = WeakRef(); }
  std::string ToString() const { return Object::ToString(Get()); }

  // Two handles are equal when they name the same object; a dead handle
  // equals nullptr, like a destroyed object reads as null.
  friend bool operator==(const WeakRef& a, const WeakRef& b) {
    if (!a.IsAlive() && !b.IsAlive()) return true;
    return a.control_ == b.control_;
  }
  friend bool operator==(const WeakRef& a, std::nullptr_t) { return !a.IsAlive(); }
  friend bool operator==(const WeakRef& a, const T* b) { return a.Get() == b && (b || !a.IsAlive()); }

 private:
  template <class U>
  friend class WeakRef;
  T* ptr_ = nullptr;
  detail::ControlBlock* control_ = nullptr;
};

template <class T>
WeakRef(T*) -> WeakRef<T>;

}  // namespace platform::engine

// The templates above need the full object model.
#include "platform/engine/component.h"
