/*
 * Forms the public face of engine objects: it checks arguments and state, then passes the real
 * work to the registries and scheduler of the current world. Creation, destruction, activation and
 * coroutines therefore need a running world; without one, most calls quietly do nothing or return
 * an empty result. Template objects, marked by IsAsset, are kept out of destruction, scene moves
 * and component activation. Lookups walk the registry's lists and skip entries that are null, dead
 * or inactive.
 */
#include "platform/engine/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace {

// Ids start at 1, so 0 is never handed out. The counter has no lock and relies on objects being
// constructed on one thread at a time.
std::uint64_t NextInstanceId() {
  static std::uint64_t next = 0;
  return ++next;
}

// Empty lists to refer to when there is no world, since the accessors below return references.
const std::vector<Component*> kNoComponents;
const std::vector<GameObject*> kNoObjects;

}  // namespace

std::string ClassName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string full = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  // Drop namespaces of the outer name, keep template arguments as they are.
  std::size_t end = full.find('<');
  // Searching backward from the first '<' ignores "::" inside template arguments:
  // "a::Box<b::Item>" becomes "Box<b::Item>".
  std::size_t cut = full.rfind("::", end == std::string::npos ? std::string::npos : end);
  return cut == std::string::npos ? full : full.substr(cut + 2);
}

Object::Object() : control_(new detail::ControlBlock), id_(NextInstanceId()) {}

Object::~Object() {
  // Marked dead before the control block is let go, so the block already says so if it outlives
  // the object.
  MarkDead();
  control_->Release();
}

std::string Object::ToString() const {
  if (!IsAlive()) return "null";
  // typeid on the dereferenced object gives its dynamic type, so a derived class prints its own
  // name.
  return Name() + " (" + ClassName(typeid(*this)) + ")";
}

std::string Object::ToString(const Object* object) {
  return object && object->IsAlive() ? object->ToString() : "null";
}

// Only queues the object together with the world time at which it is due; it stays alive after
// this returns. Template objects and Transforms are refused with a logged error.
void Object::Destroy(Object* object, float delaySeconds) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !object || !object->IsAlive()) return;
  if (auto* go = dynamic_cast<GameObject*>(object); go && go->IsAsset()) {
    Log::Error("Destroying a template's own object is not permitted: " + go->Name());
    return;
  }
  if (dynamic_cast<Transform*>(object)) {
    Log::Error("Can't destroy the Transform of '" + object->Name() +
               "'; destroy the object instead.");
    return;
  }
  // A negative delay counts as 0.
  double delay = delaySeconds > 0 ? delaySeconds : 0.0;
  // Held by weak reference, because the object may be destroyed by other means before its time
  // comes.
  world->objectRegistry.deferred.push_back({WeakRef<Object>(object), world->time + delay});
}

void Object::DestroyImmediate(Object* object) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !object || !object->IsAlive()) return;
  if (auto* go = dynamic_cast<GameObject*>(object); go && go->IsAsset()) {
    Log::Error("Destroying a template's own object is not permitted: " + go->Name());
    return;
  }
  // Happens within this call, without the queue, so the caller must not use the pointer
  // afterwards.
  world->objectRegistry.DestroyNow(object);
}

void Object::DontDestroyOnLoad(Object* object) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !object || !object->IsAlive()) return;
  GameObject* go = dynamic_cast<GameObject*>(object);
  // A component stands for the object it sits on.
  if (!go)
    if (auto* c = dynamic_cast<Component*>(object)) go = c->GetGameObject();
  if (!go || go->IsAsset()) return;
  // The move starts at the root, so passing any child makes its whole hierarchy persistent.
  GameObject* root = go->GetTransform()->Root()->GetGameObject();
  world->objectRegistry.SetSceneRecursive(root, world->sceneRegistry.PersistentSceneHandle(), false);
}

GameObject* Object::Instantiate(const Prefab* original) {
  return Instantiate(original, nullptr, false);
}

GameObject* Object::Instantiate(const Prefab* original, Transform* parent, bool worldSpace) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !original) return nullptr;
  // The two null pointers mean that no position or rotation was given; the overloads that take
  // them pass addresses which need to last only for the call.
  return world->objectRegistry.InstantiateObject(original->Root(), parent, worldSpace, nullptr, nullptr);
}

GameObject* Object::Instantiate(const Prefab* original, const Vector3& position,
                                const Quaternion& rotation, Transform* parent) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !original) return nullptr;
  return world->objectRegistry.InstantiateObject(original->Root(), parent, false, &position, &rotation);
}

GameObject* Object::Instantiate(const GameObject* original) {
  return Instantiate(original, nullptr, false);
}

GameObject* Object::Instantiate(const GameObject* original, Transform* parent, bool worldSpace) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !original || !original->IsAlive()) return nullptr;
  return world->objectRegistry.InstantiateObject(original, parent, worldSpace, nullptr, nullptr);
}

GameObject* Object::Instantiate(const GameObject* original, const Vector3& position,
                                const Quaternion& rotation, Transform* parent) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !original || !original->IsAlive()) return nullptr;
  return world->objectRegistry.InstantiateObject(original, parent, false, &position, &rotation);
}

namespace detail {

// Returns the registry's own list, not a copy, so creating or destroying objects while walking it
// can invalidate iterators.
const std::vector<Component*>& AllComponents() {
  World* w = CurrentWorld();
  return w ? w->objectRegistry.components : kNoComponents;
}

void FindComponents(const std::type_info& asked, void* (*cast)(Component*), bool includeInactive, bool firstOnly,
                    std::vector<void*>& out) {
  // Without a world, out is left as it was.
  if (World* w = CurrentWorld()) w->objectRegistry.FindOfType(asked, cast, includeInactive, firstOnly, out);
}

const std::vector<GameObject*>& AllGameObjects() {
  World* w = CurrentWorld();
  return w ? w->objectRegistry.objects : kNoObjects;
}

// Gives the component's place among the living components of its object, as a path of one number:
// the third gives {2}. ComponentAt reverses this on another root, which works only if both have
// the same components in the same order. {-1} means not found, and ComponentAt turns it into null.
std::vector<int> ComponentPath(const Component* component) {
  int index = 0;
  for (Component* c : component->GetGameObject()->Components()) {
    if (c == component) return {index};
    ++index;
  }
  return {-1};
}

Component* ComponentAt(GameObject* root, const std::vector<int>& path) {
  if (!root || path.empty() || path[0] < 0) return nullptr;
  // Components() builds a fresh list, so dead components are not counted, matching ComponentPath.
  auto all = root->Components();
  return path[0] < static_cast<int>(all.size()) ? all[path[0]] : nullptr;
}

const GameObject* RootOf(const Component* component) { return component->GetGameObject(); }

}  // namespace detail

// ---------------------------------------------------------------- Component

Component::Component() = default;
Component::~Component() = default;

Transform* Component::GetTransform() const { return gameObject_ ? gameObject_->GetTransform() : nullptr; }

const std::string& Component::Name() const {
  // The return type is a reference, so a component without an object needs an empty string that
  // outlives the call.
  static const std::string empty;
  return gameObject_ ? gameObject_->Name() : empty;
}

void Component::SetName(std::string name) {
  if (gameObject_) gameObject_->SetName(std::move(name));
}

std::string Component::ToString() const {
  if (!IsAlive()) return "null";
  return Name() + " (" + ClassName(typeid(*this)) + ")";
}

// Tag and CompareTag need a component that is already attached to an object; Name copes without
// one.
const std::string& Component::Tag() const { return gameObject_->Tag(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Stored before the registry is called, so code that runs from there sees the new state.
  enabled_ = enabled;
  detail::World* world = detail::CurrentWorld();
  if (isTransform_ || !world || !gameObject_ || gameObject_->IsAsset()) return;
  if (enabled) {
    // On an inactive object enabling only sets the flag; activation is requested only while the
    // whole hierarchy is active.
    if (gameObject_->ActiveInHierarchy()) world->objectRegistry.ActivateComponent(this);
  } else {
    world->objectRegistry.DeactivateComponent(this);
  }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  detail::World* world = detail::CurrentWorld();
  if (!world) return {};
  return world->routineScheduler.StartRoutine(this, std::move(routine), nullptr);
}

void Component::StopCoroutine(const RoutineHandle& routine) {
  detail::World* world = detail::CurrentWorld();
  detail::RoutineState* st = routine.State();
  // A handle of another component's routine is ignored: only the host may stop it here.
  if (!world || !st || st->host != this) return;
  world->routineScheduler.StopRoutine(st);
}

void Component::StopAllCoroutines() {
  detail::World* world = detail::CurrentWorld();
  if (world) world->routineScheduler.StopRoutinesOf(this);
}

int Component::RunningCoroutineCount() const { return routineCount_; }

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string name) { Object::SetName(std::move(name)); }
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
  detail::World* world = detail::CurrentWorld();
  if (!world) {
    Log::Error("GameObject::Create needs a running engine");
    return nullptr;
  }
  // A child made under a template object becomes part of that template, not a live object.
  bool asset = parent && parent->GetGameObject()->IsAsset();
  return world->objectRegistry.NewObject(std::move(name), parent, asset, false);
}

GameObject* GameObject::Find(std::string_view name) {
  // A path "a/b" names a child under a root.
  auto slash = name.find('/');
  // Scans the full list, and the first match in list order wins. For "a/b/c" it looks for a
  // parentless "a" and asks its Transform for "b/c". If that child is missing or inactive, the
  // search goes on to the next root named "a".
  for (GameObject* go : detail::AllGameObjects()) {
    if (!go || !go->IsAlive() || !go->ActiveInHierarchy()) continue;
    if (slash == std::string_view::npos) {
      if (go->Name() == name) return go;
    } else if (!go->GetTransform()->Parent() && go->Name() == name.substr(0, slash)) {
      Transform* t = go->GetTransform()->Find(name.substr(slash + 1));
      if (t && t->GetGameObject()->ActiveInHierarchy()) return t->GetGameObject();
    }
  }
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  for (GameObject* go : detail::AllGameObjects())
    if (go && go->IsAlive() && go->ActiveInHierarchy() && go->tag_ == tag) return go;
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (GameObject* go : detail::AllGameObjects())
    if (go && go->IsAlive() && go->ActiveInHierarchy() && go->tag_ == tag) out.push_back(go);
  return out;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // activeSelf_ is only this object's own switch; the registry works out the effect from it, so it
  // has to be set first.
  if (detail::World* world = detail::CurrentWorld()) world->objectRegistry.RefreshActive(this);
}

bool GameObject::IsPersistent() const {
  detail::World* world = detail::CurrentWorld();
  // Testing for 0 first keeps an object without a scene from matching a persistent handle that is
  // itself 0.
  return world && scene_ != 0 && scene_ == world->sceneRegistry.persistentScene;
}

Scene GameObject::GetScene() const {
  detail::World* world = detail::CurrentWorld();
  return world ? world->sceneRegistry.MakeScene(scene_) : Scene();
}

// Takes ownership: when it is refused, the component is deleted on return. The pointer handed back
// does not own it, and is null if the registry leaves out unset.
Component* GameObject::AddComponent(std::unique_ptr<Component> component, std::uint8_t hookMask) {
  detail::World* world = detail::CurrentWorld();
  if (!component || !world) return nullptr;
  if (destroying_ || !IsAlive()) {
    Log::Error("Can't add a component to the destroyed object '" + Name() + "'");
    return nullptr;
  }
  // Set before attaching, so the mask is in place when the registry receives the component.
  component->hooks_ = hookMask;
  Component* out = nullptr;
  world->objectRegistry.AttachComponent(this, std::move(component), out);
  return out;
}

// A snapshot, so callers may add or remove components while looping over it. Components already
// being destroyed are left out even though they are still stored.
std::vector<Component*> GameObject::Components() const {
  std::vector<Component*> out;
  for (const auto& c : components_)
    if (!c->destroying_ && c->IsAlive()) out.push_back(c.get());
  return out;
}

}  // namespace platform::engine
