#include "platform/engine/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace {

std::uint64_t NextInstanceId() {
  static std::uint64_t next = 0;
  return ++next;
}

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
  std::size_t cut = full.rfind("::", end == std::string::npos ? std::string::npos : end);
  return cut == std::string::npos ? full : full.substr(cut + 2);
}

Object::Object() : control_(new detail::ControlBlock), id_(NextInstanceId()) {}

Object::~Object() {
  MarkDead();
  control_->Release();
}

std::string Object::ToString() const {
  if (!IsAlive()) return "null";
  return Name() + " (" + ClassName(typeid(*this)) + ")";
}

std::string Object::ToString(const Object* object) {
  return object && object->IsAlive() ? object->ToString() : "null";
}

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
  double delay = delaySeconds > 0 ? delaySeconds : 0.0;
  world->deferred.push_back({WeakRef<Object>(object), world->time + delay});
}

void Object::DestroyImmediate(Object* object) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !object || !object->IsAlive()) return;
  if (auto* go = dynamic_cast<GameObject*>(object); go && go->IsAsset()) {
    Log::Error("Destroying a template's own object is not permitted: " + go->Name());
    return;
  }
  world->DestroyNow(object);
}

void Object::DontDestroyOnLoad(Object* object) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !object || !object->IsAlive()) return;
  GameObject* go = dynamic_cast<GameObject*>(object);
  if (!go)
    if (auto* c = dynamic_cast<Component*>(object)) go = c->GetGameObject();
  if (!go || go->IsAsset()) return;
  GameObject* root = go->GetTransform()->Root()->GetGameObject();
  world->SetSceneRecursive(root, world->PersistentSceneHandle(), false);
}

GameObject* Object::Instantiate(const Prefab* original) {
  return Instantiate(original, nullptr, false);
}

GameObject* Object::Instantiate(const Prefab* original, Transform* parent, bool worldSpace) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !original) return nullptr;
  return world->InstantiateObject(original->Root(), parent, worldSpace, nullptr, nullptr);
}

GameObject* Object::Instantiate(const Prefab* original, const Vector3& position,
                                const Quaternion& rotation, Transform* parent) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !original) return nullptr;
  return world->InstantiateObject(original->Root(), parent, false, &position, &rotation);
}

GameObject* Object::Instantiate(const GameObject* original) {
  return Instantiate(original, nullptr, false);
}

GameObject* Object::Instantiate(const GameObject* original, Transform* parent, bool worldSpace) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !original || !original->IsAlive()) return nullptr;
  return world->InstantiateObject(original, parent, worldSpace, nullptr, nullptr);
}

GameObject* Object::Instantiate(const GameObject* original, const Vector3& position,
                                const Quaternion& rotation, Transform* parent) {
  detail::World* world = detail::CurrentWorld();
  if (!world || !original || !original->IsAlive()) return nullptr;
  return world->InstantiateObject(original, parent, false, &position, &rotation);
}

namespace detail {

const std::vector<Component*>& AllComponents() {
  World* w = CurrentWorld();
  return w ? w->components : kNoComponents;
}

const std::vector<GameObject*>& AllGameObjects() {
  World* w = CurrentWorld();
  return w ? w->objects : kNoObjects;
}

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

const std::string& Component::Tag() const { return gameObject_->Tag(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  detail::World* world = detail::CurrentWorld();
  if (isTransform_ || !world || !gameObject_ || gameObject_->IsAsset()) return;
  if (enabled) {
    if (gameObject_->ActiveInHierarchy()) world->ActivateComponent(this);
  } else {
    world->DeactivateComponent(this);
  }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  detail::World* world = detail::CurrentWorld();
  if (!world) return {};
  return world->StartRoutine(this, std::move(routine), nullptr);
}

void Component::StopCoroutine(const RoutineHandle& routine) {
  detail::World* world = detail::CurrentWorld();
  detail::RoutineState* st = routine.State();
  if (!world || !st || st->host != this) return;
  world->StopRoutine(st);
}

void Component::StopAllCoroutines() {
  detail::World* world = detail::CurrentWorld();
  if (world) world->StopRoutinesOf(this);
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
  bool asset = parent && parent->GetGameObject()->IsAsset();
  return world->NewObject(std::move(name), parent, asset, false);
}

GameObject* GameObject::Find(std::string_view name) {
  // A path "a/b" names a child under a root.
  auto slash = name.find('/');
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
  if (detail::World* world = detail::CurrentWorld()) world->RefreshActive(this);
}

bool GameObject::IsPersistent() const {
  detail::World* world = detail::CurrentWorld();
  return world && scene_ != 0 && scene_ == world->persistentScene;
}

Scene GameObject::GetScene() const {
  detail::World* world = detail::CurrentWorld();
  return world ? world->MakeScene(scene_) : Scene();
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component, std::uint8_t hookMask) {
  detail::World* world = detail::CurrentWorld();
  if (!component || !world) return nullptr;
  if (destroying_ || !IsAlive()) {
    Log::Error("Can't add a component to the destroyed object '" + Name() + "'");
    return nullptr;
  }
  component->hooks_ = hookMask;
  Component* out = nullptr;
  world->AttachComponent(this, std::move(component), out);
  return out;
}

std::vector<Component*> GameObject::Components() const {
  std::vector<Component*> out;
  for (const auto& c : components_)
    if (!c->destroying_ && c->IsAlive()) out.push_back(c.get());
  return out;
}

namespace detail {

// ---------------------------------------------------------------- World: objects

GameObject* World::NewObject(std::string name, Transform* parent, bool asset, bool building) {
  auto owner = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* go = owner.get();
  auto t = std::make_unique<Transform>();
  t->gameObject_ = go;
  go->transform_ = t.get();
  go->components_.push_back(std::move(t));
  if (asset) {
    go->asset_ = true;
    assets.push_back(std::move(owner));
  } else {
    go->scene_ = parent ? parent->GetGameObject()->scene_ : (buildingScene ? buildingScene : activeScene);
    Register(go, std::move(owner));
  }
  if (parent) {
    go->transform_->parent_ = parent;
    parent->children_.push_back(go->transform_);
  }
  go->building_ = building;
  RefreshActive(go);
  return go;
}

void World::Register(GameObject* go, std::unique_ptr<GameObject> owner) {
  go->registryIndex_ = static_cast<int>(owned.size());
  owned.push_back(std::move(owner));
  objects.push_back(go);
}

void World::AttachComponent(GameObject* go, std::unique_ptr<Component> component, Component*& out) {
  Component* c = component.get();
  c->gameObject_ = go;
  go->components_.push_back(std::move(component));
  out = c;
  if (go->asset_) return;
  c->registryIndex_ = static_cast<int>(components.size());
  components.push_back(c);
  for (int k = 0; k < 3; ++k) {
    if (!(c->hooks_ & (1 << k))) continue;
    c->listIndex_[k] = static_cast<int>(hookLists[k].size());
    hookLists[k].push_back(c);
  }
  if (go->activeInHierarchy_) ActivateComponent(c);
}

void World::QueueStart(Component* c) {
  if (c->started_ || c->startQueued_) return;
  c->startQueued_ = true;
  pendingStart.push_back(c);
}

void World::ActivateComponent(Component* c) {
  if (c->destroying_ || c->isTransform_) return;
  GameObject* go = c->gameObject_;
  if (!c->awoken_) {
    c->awoken_ = true;
    Guard("Awake", [&] { c->Awake(); });
  }
  if (c->destroying_ || !go->activeInHierarchy_) return;
  if (c->enabled_ && !c->activeAndEnabled_) {
    c->activeAndEnabled_ = true;
    c->runnable_ = c->started_;
    Guard("OnEnable", [&] { c->OnEnable(); });
    if (!c->destroying_ && !c->started_) QueueStart(c);
  }
}

void World::DeactivateComponent(Component* c) {
  if (!c->activeAndEnabled_) return;
  c->activeAndEnabled_ = false;
  c->runnable_ = false;
  Guard("OnDisable", [&] { c->OnDisable(); });
}

void World::RefreshActive(GameObject* go) {
  Transform* parent = go->transform_->parent_;
  bool parentActive = !parent || parent->GetGameObject()->activeInHierarchy_;
  bool should = !go->asset_ && !go->building_ && !go->destroying_ && go->activeSelf_ && parentActive;
  if (should == go->activeInHierarchy_) return;
  go->activeInHierarchy_ = should;
  // Hooks may add components: walk by index.
  for (std::size_t i = 0; i < go->components_.size(); ++i) {
    Component* c = go->components_[i].get();
    if (c->isTransform_ || c->destroying_) continue;
    if (should) {
      if (!go->activeInHierarchy_) break;
      ActivateComponent(c);
    } else {
      if (go->activeInHierarchy_) break;
      DeactivateComponent(c);
      if (c->routineCount_ > 0) StopRoutinesOf(c);
    }
  }
  std::vector<Transform*> children = go->transform_->children_;
  for (Transform* child : children)
    if (child->parent_ == go->transform_ && child->IsAlive()) RefreshActive(child->GetGameObject());
}

void World::SetSceneRecursive(GameObject* go, int scene, bool asset) {
  go->scene_ = scene;
  go->asset_ = asset;
  for (Transform* child : go->transform_->children_) SetSceneRecursive(child->GetGameObject(), scene, asset);
}

void World::DestroyNow(Object* object) {
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    DestroyObjectNow(go);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    DestroyComponentNow(c);
  }
}

namespace {
void Collect(GameObject* go, std::vector<GameObject*>& out) {
  out.push_back(go);
  for (Transform* child : go->GetTransform()->Children()) Collect(child->GetGameObject(), out);
}
}  // namespace

void World::DestroyObjectNow(GameObject* go) {
  if (go->destroying_ || !go->IsAlive()) return;
  std::vector<GameObject*> all;
  Collect(go, all);
  for (GameObject* g : all) g->destroying_ = true;

  for (GameObject* g : all) {
    bool wasActive = g->activeInHierarchy_;
    g->activeInHierarchy_ = false;
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (c->isTransform_ || c->destroying_) continue;
      if (wasActive) DeactivateComponent(c);
      if (c->routineCount_ > 0) StopRoutinesOf(c);
    }
  }
  for (GameObject* g : all) {
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (c->isTransform_ || c->destroying_ || !c->IsAlive()) continue;
      c->destroying_ = true;
      if (c->routineCount_ > 0) StopRoutinesOf(c);
      if (c->awoken_) Guard("OnDestroy", [&] { c->OnDestroy(); });
    }
  }
  // Hooks may have hung new children under the dying objects.
  std::vector<GameObject*> again;
  Collect(go, again);
  for (GameObject* g : again)
    if (!g->destroying_) DestroyObjectNow(g);

  if (Transform* parent = go->transform_->parent_) {
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), go->transform_), siblings.end());
    go->transform_->parent_ = nullptr;
  }
  for (GameObject* g : again) {
    for (auto& cp : g->components_) {
      Component* c = cp.get();
      c->destroying_ = true;
      c->activeAndEnabled_ = false;
      c->runnable_ = false;
      Unlist(c);
      c->MarkDead();
    }
    if (g->registryIndex_ >= 0 && g->registryIndex_ < static_cast<int>(objects.size()) &&
        objects[g->registryIndex_] == g)
      objects[g->registryIndex_] = nullptr;
    g->MarkDead();
  }
  objectsDead = true;
  componentsDead = true;
}

void World::Unlist(Component* c) {
  auto drop = [c](std::vector<Component*>& list, int& index) {
    if (index >= 0 && index < static_cast<int>(list.size()) && list[index] == c) list[index] = nullptr;
    index = -1;
  };
  drop(components, c->registryIndex_);
  for (int k = 0; k < 3; ++k) drop(hookLists[k], c->listIndex_[k]);
  if (c->startQueued_) {
    std::replace(pendingStart.begin(), pendingStart.end(), c, static_cast<Component*>(nullptr));
    c->startQueued_ = false;
  }
}

void World::DestroyComponentNow(Component* c) {
  if (c->isTransform_) {
    Log::Error("Can't destroy the Transform of '" + c->Name() + "'; destroy the object instead.");
    return;
  }
  if (c->destroying_ || !c->IsAlive()) return;
  c->destroying_ = true;
  DeactivateComponent(c);
  if (c->routineCount_ > 0) StopRoutinesOf(c);
  if (c->awoken_) Guard("OnDestroy", [&] { c->OnDestroy(); });
  if (c->routineCount_ > 0) StopRoutinesOf(c);
  Unlist(c);
  c->MarkDead();
  needsSweep.push_back(c->gameObject_);
  componentsDead = true;
}

void World::Sweep() {
  if (componentsDead) {
    for (GameObject* go : needsSweep) {
      if (!go->IsAlive()) continue;  // freed with its object below
      std::erase_if(go->components_, [](const std::unique_ptr<Component>& c) { return !c->IsAlive(); });
    }
    needsSweep.clear();
    std::size_t j = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
      if (Component* c = components[i]) {
        c->registryIndex_ = static_cast<int>(j);
        components[j++] = c;
      }
    }
    components.resize(j);
    for (int k = 0; k < 3; ++k) {
      auto& list = hookLists[k];
      std::size_t n = 0;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (Component* c = list[i]) {
          c->listIndex_[k] = static_cast<int>(n);
          list[n++] = c;
        }
      }
      list.resize(n);
    }
    std::erase(pendingStart, nullptr);
    componentsDead = false;
  }
  if (objectsDead) {
    // Free in two steps: first drop the dead from the lists, then delete, so
    // destructors that look at the lists see a consistent state.
    std::vector<std::unique_ptr<GameObject>> dead;
    std::size_t j = 0;
    for (std::size_t i = 0; i < owned.size(); ++i) {
      if (owned[i]->IsAlive()) {
        owned[i]->registryIndex_ = static_cast<int>(j);
        objects[j] = owned[i].get();
        owned[j++] = std::move(owned[i]);
      } else {
        dead.push_back(std::move(owned[i]));
      }
    }
    owned.resize(j);
    objects.resize(j);
    objectsDead = false;
    dead.clear();
  }
}

GameObject* World::InstantiateObject(const GameObject* original, Transform* parent, bool worldSpace,
                                     const Vector3* position, const Quaternion* rotation) {
  if (!original) return nullptr;
  if (parent && parent->GetGameObject()->IsAsset()) {
    Log::Error("Can't instantiate under a template's own object");
    return nullptr;
  }
  GameObject* go = nullptr;
  if (const Prefab* prefab = original->Origin()) {
    // Held inactive while the factory fills it, so nothing wakes half-built.
    go = NewObject(prefab->Name(), parent, false, true);
    go->origin_ = prefab;
    Guard("template factory", [&] { prefab->Builder()(*go); });
  } else {
    go = CopyStructure(original, parent);
  }
  go->SetName(original->Name() + "(Clone)");
  Transform* t = go->transform_;
  if (position) {
    t->SetPosition(*position);
    t->SetRotation(rotation ? *rotation : Quaternion::identity());
  } else if (parent && worldSpace) {
    Vector3 p = t->localPosition_;
    Quaternion r = t->localRotation_;
    t->SetPosition(p);
    t->SetRotation(r);
  }
  go->building_ = false;
  RefreshActive(go);
  return go;
}

GameObject* World::CopyStructure(const GameObject* original, Transform* parent) {
  GameObject* go = NewObject(original->Name(), parent, false, true);
  go->tag_ = original->tag_;
  go->layer_ = original->layer_;
  go->activeSelf_ = original->activeSelf_;
  const Transform* ot = original->transform_;
  go->transform_->localPosition_ = ot->localPosition_;
  go->transform_->localRotation_ = ot->localRotation_;
  go->transform_->localScale_ = ot->localScale_;
  for (const auto& c : original->components_) {
    if (c->isTransform_ || c->destroying_ || !c->IsAlive()) continue;
    std::unique_ptr<Component> copy = c->Clone();
    if (!copy) {
      Log::Warning("Instantiate left out a component that can't be copied: " + ClassName(typeid(*c)) +
                   " on '" + original->Name() + "'");
      continue;
    }
    copy->enabled_ = c->enabled_;
    Component* out = nullptr;
    AttachComponent(go, std::move(copy), out);
  }
  for (const Transform* child : ot->children_) {
    GameObject* cc = CopyStructure(child->GetGameObject(), go->transform_);
    cc->building_ = false;  // the root's building flag holds the whole copy inactive
  }
  return go;
}

}  // namespace detail
}  // namespace platform::engine
