/*
 * Creates, wakes, runs and destroys the scene objects and components through indexed lists.
 * NewObject and AttachComponent file each item and store its position in it; RefreshActive turns a
 * change of activity into Awake, OnEnable or OnDisable and queues Start for RunStarts. Destroying
 * runs the last hooks and kills the handles at once but only empties the list slots, so walks by
 * index keep their place. Sweep later frees the memory and closes holes, so it must not run while
 * a hook or list walk is under way. Lifecycle flags are set before the hook they belong to,
 * because hooks can call back in here.
 */
#include "platform/engine/object_registry.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace platform::engine {
namespace detail {

GameObject* ObjectRegistry::NewObject(std::string name, Transform* parent, bool asset, bool building) {
  auto owner = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* go = owner.get();
  auto t = std::make_unique<Transform>();
  t->gameObject_ = go;
  go->transform_ = t.get();
  // Added directly, not through AttachComponent, so transforms stay out of the component list,
  // type groups and hook lists.
  go->components_.push_back(std::move(t));
  if (asset) {
    go->asset_ = true;
    assets.push_back(std::move(owner));
  } else {
    // A child takes its parent's scene. A root goes to the scene being built, or to the active one
    // when buildingScene is 0.
    go->scene_ = parent ? parent->GetGameObject()->scene_ : (world.sceneRegistry.buildingScene ? world.sceneRegistry.buildingScene : world.sceneRegistry.activeScene);
    Register(go, std::move(owner));
  }
  if (parent) {
    go->transform_->parent_ = parent;
    parent->children_.push_back(go->transform_);
  }
  // Must be set before RefreshActive, which then keeps the object inactive until the caller clears
  // the flag and refreshes again.
  go->building_ = building;
  RefreshActive(go);
  return go;
}

// One index serves both lists, so `owned` and `objects` must grow and shrink together.
void ObjectRegistry::Register(GameObject* go, std::unique_ptr<GameObject> owner) {
  go->registryIndex_ = static_cast<int>(owned.size());
  owned.push_back(std::move(owner));
  objects.push_back(go);
}

void ObjectRegistry::AttachComponent(GameObject* go, std::unique_ptr<Component> component, Component*& out) {
  Component* c = component.get();
  c->gameObject_ = go;
  go->components_.push_back(std::move(component));
  // Handed out before any hook can run, so code reached from Awake already finds the caller's
  // pointer set.
  out = c;
  // Template components are owned by their object but never listed here, so no search finds them
  // and no hook wakes them.
  if (go->asset_) return;
  c->registryIndex_ = static_cast<int>(components.size());
  components.push_back(c);
  // Keyed by the dynamic type. A new type gets the next free position: with 5 groups it is given
  // 5, and the emplace_back below creates typeGroups[5].
  auto [group, added] = groupOfType.try_emplace(std::type_index(typeid(*c)), static_cast<int>(typeGroups.size()));
  if (added) typeGroups.emplace_back();
  c->typeGroup_ = group->second;
  c->groupIndex_ = static_cast<int>(typeGroups[static_cast<std::size_t>(c->typeGroup_)].size());
  typeGroups[static_cast<std::size_t>(c->typeGroup_)].push_back(c);
  for (int k = 0; k < 3; ++k) {
    // Bit k stands for list k: a hooks_ of 5 (binary 101) files the component under FixedUpdate
    // and LateUpdate.
    if (!(c->hooks_ & (1 << k))) continue;
    c->listIndex_[k] = static_cast<int>(hookLists[k].size());
    hookLists[k].push_back(c);
  }
  // Comes last because Awake may search for, disable or destroy this component, which needs its
  // indices in place.
  if (go->activeInHierarchy_) ActivateComponent(c);
}

// The flag keeps a component in pendingStart at most once, however often it is switched off and on
// before its Start.
void ObjectRegistry::QueueStart(Component* c) {
  if (c->started_ || c->startQueued_) return;
  c->startQueued_ = true;
  pendingStart.push_back(c);
}

// Awake runs once, even for a disabled component, as soon as its object is active; OnEnable also
// needs enabled_.
void ObjectRegistry::ActivateComponent(Component* c) {
  if (c->destroying_ || c->isTransform_) return;
  GameObject* go = c->gameObject_;
  if (!c->awoken_) {
    c->awoken_ = true;
    Guard("Awake", [&] { c->Awake(); });
  }
  // Awake may have destroyed the component or switched its object off, so both are checked again.
  if (c->destroying_ || !go->activeInHierarchy_) return;
  if (c->enabled_ && !c->activeAndEnabled_) {
    c->activeAndEnabled_ = true;
    // A component that started earlier runs again at once; a new one waits for RunStarts, so its
    // Update never comes before its Start.
    c->runnable_ = c->started_;
    Guard("OnEnable", [&] { c->OnEnable(); });
    if (!c->destroying_ && !c->started_) QueueStart(c);
  }
}

// Returning early pairs each OnDisable with an earlier OnEnable. A queued Start stays queued;
// RunStarts drops it if the component is still off by then.
void ObjectRegistry::DeactivateComponent(Component* c) {
  if (!c->activeAndEnabled_) return;
  c->activeAndEnabled_ = false;
  c->runnable_ = false;
  Guard("OnDisable", [&] { c->OnDisable(); });
}

// Call after changing anything `should` is computed from. Children are visited only when this
// object's own state flips, since otherwise nothing changes for them.
void ObjectRegistry::RefreshActive(GameObject* go) {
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
      // A hook may have switched the object back; that nested call has dealt with the components
      // already, so this walk gives up.
      if (!go->activeInHierarchy_) break;
      ActivateComponent(c);
    } else {
      if (go->activeInHierarchy_) break;
      DeactivateComponent(c);
      // DeactivateComponent leaves routines running; it is the object going inactive that stops
      // them, also for components that were already disabled.
      if (c->routineCount_ > 0) world.routineScheduler.StopRoutinesOf(c);
    }
  }
  // Walks a copy because hooks can add or move children; the check below skips those that have
  // moved away or died meanwhile.
  std::vector<Transform*> children = go->transform_->children_;
  for (Transform* child : children)
    if (child->parent_ == go->transform_ && child->IsAlive()) RefreshActive(child->GetGameObject());
}

// Rewrites just these two fields down the tree; the owning lists and the active state are left
// alone.
void ObjectRegistry::SetSceneRecursive(GameObject* go, int scene, bool asset) {
  go->scene_ = scene;
  go->asset_ = asset;
  for (Transform* child : go->transform_->children_) SetSceneRecursive(child->GetGameObject(), scene, asset);
}

void ObjectRegistry::DestroyNow(Object* object) {
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    DestroyObjectNow(go);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    DestroyComponentNow(c);
  }
}

namespace {
// Parents come before their children, and the object itself comes first.
void Collect(GameObject* go, std::vector<GameObject*>& out) {
  out.push_back(go);
  for (Transform* child : go->GetTransform()->Children()) Collect(child->GetGameObject(), out);
}
}  // namespace

// Works in passes over the whole subtree: every OnDisable comes before the first OnDestroy, and
// handles die only after both, so the hooks can still reach their neighbours.
void ObjectRegistry::DestroyObjectNow(GameObject* go) {
  if (go->destroying_ || !go->IsAlive()) return;
  std::vector<GameObject*> all;
  Collect(go, all);
  // Marked up front so that a hook can neither reactivate part of the subtree nor start destroying
  // it a second time.
  for (GameObject* g : all) g->destroying_ = true;

  for (GameObject* g : all) {
    bool wasActive = g->activeInHierarchy_;
    g->activeInHierarchy_ = false;
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (c->isTransform_ || c->destroying_) continue;
      if (wasActive) DeactivateComponent(c);
      if (c->routineCount_ > 0) world.routineScheduler.StopRoutinesOf(c);
    }
  }
  for (GameObject* g : all) {
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (c->isTransform_ || c->destroying_ || !c->IsAlive()) continue;
      c->destroying_ = true;
      if (c->routineCount_ > 0) world.routineScheduler.StopRoutinesOf(c);
      // A component that never woke gets no OnDestroy.
      if (c->awoken_) Guard("OnDestroy", [&] { c->OnDestroy(); });
    }
  }
  // Hooks may have hung new children under the dying objects.
  std::vector<GameObject*> again;
  Collect(go, again);
  for (GameObject* g : again)
    if (!g->destroying_) DestroyObjectNow(g);

  // Only the top object is unhooked; links inside the subtree can stay because all of it goes
  // together.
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
    // Only the plain pointer is cleared; `owned` keeps the memory until Sweep, so pointers still
    // in use further up the stack stay valid.
    if (g->registryIndex_ >= 0 && g->registryIndex_ < static_cast<int>(objects.size()) &&
        objects[g->registryIndex_] == g)
      objects[g->registryIndex_] = nullptr;
    g->MarkDead();
    deadObjects.push_back(g);
  }
  objectsDead = true;
  // Set together with objectsDead so that Sweep goes through needsSweep, which may point at these
  // objects, before it frees them.
  componentsDead = true;
}

// Empties slots instead of erasing them, so the indices stored in other components stay right.
// Calling it twice is harmless: the index is -1 by then and no second hole is counted.
void ObjectRegistry::Unlist(Component* c) {
  auto drop = [c](std::vector<Component*>& list, int& index) {
    if (index >= 0 && index < static_cast<int>(list.size()) && list[index] == c) list[index] = nullptr;
    index = -1;
  };
  if (c->registryIndex_ >= 0) ++componentHoles;
  drop(components, c->registryIndex_);
  for (int k = 0; k < 3; ++k) drop(hookLists[k], c->listIndex_[k]);
  if (c->typeGroup_ >= 0 && c->typeGroup_ < static_cast<int>(typeGroups.size()))
    drop(typeGroups[static_cast<std::size_t>(c->typeGroup_)], c->groupIndex_);
  if (c->startQueued_) {
    // pendingStart has no stored index, hence the search.
    std::replace(pendingStart.begin(), pendingStart.end(), c, static_cast<Component*>(nullptr));
    c->startQueued_ = false;
  }
}

void ObjectRegistry::FindOfType(const std::type_info& asked, void* (*cast)(Component*), bool includeInactive,
                                bool firstOnly, std::vector<void*>& out) {
  // Components in a group share one concrete type, so one answer per group is enough. Groups added
  // since the last search start as -1, and older answers are kept.
  std::vector<std::int8_t>& isA = groupIsA[std::type_index(asked)];
  isA.resize(typeGroups.size(), -1);
  std::vector<std::pair<int, void*>> found;
  for (std::size_t g = 0; g < typeGroups.size(); ++g) {
    if (isA[g] == 0) continue;
    // Hooks may add components: walk by index.
    for (std::size_t i = 0; i < typeGroups[g].size(); ++i) {
      Component* c = typeGroups[g][i];
      if (!c || !c->IsAlive()) continue;
      if (!includeInactive && !c->gameObject_->activeInHierarchy_) continue;
      void* as = cast(c);
      isA[g] = as ? 1 : 0;
      // One refusal settles the whole group, now and in later searches.
      if (!as) break;
      found.emplace_back(c->registryIndex_, as);
      if (firstOnly) break;
    }
  }
  // Groups are visited one after another, so creation order is restored by registry index: matches
  // at 7 in one group and 3 in the next give 3 first, which is also the one firstOnly keeps.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (firstOnly && found.size() > 1) found.resize(1);
  for (const auto& f : found) out.push_back(f.second);
}

void ObjectRegistry::DestroyComponentNow(Component* c) {
  if (c->isTransform_) {
    Log::Error("Can't destroy the Transform of '" + c->Name() + "'; destroy the object instead.");
    return;
  }
  if (c->destroying_ || !c->IsAlive()) return;
  // Set first so that a hook destroying the component again returns early; DeactivateComponent
  // ignores this flag, so OnDisable still runs.
  c->destroying_ = true;
  DeactivateComponent(c);
  if (c->routineCount_ > 0) world.routineScheduler.StopRoutinesOf(c);
  if (c->awoken_) Guard("OnDestroy", [&] { c->OnDestroy(); });
  // OnDestroy may have started new routines.
  if (c->routineCount_ > 0) world.routineScheduler.StopRoutinesOf(c);
  Unlist(c);
  c->MarkDead();
  // The object still owns the dead component; Sweep erases it from there.
  needsSweep.push_back(c->gameObject_);
  componentsDead = true;
}

namespace {

// Closes the holes of a list, telling each entry its new index.
template <class T, class SetIndex>
void Compact(std::vector<T*>& list, SetIndex setIndex) {
  // Keeps the order, which FindOfType relies on. [a, null, b] becomes [a, b], and b is told index
  // 1.
  std::size_t n = 0;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (T* e = list[i]) {
      setIndex(e, static_cast<int>(n));
      list[n++] = e;
    }
  list.resize(n);
}

// The long lists keep their holes, which every walk skips, until they are
// many: a frame in which something went then costs what went, not all.
bool ManyHoles(std::size_t holes, std::size_t size) { return holes > size / 4 + 64; }

}  // namespace

// The component part must come first: it reads objects in needsSweep that the second part may
// free.
void ObjectRegistry::Sweep() {
  if (componentsDead) {
    for (GameObject* go : needsSweep) {
      if (!go->IsAlive()) continue;  // freed with its object below
      std::erase_if(go->components_, [](const std::unique_ptr<Component>& c) { return !c->IsAlive(); });
    }
    needsSweep.clear();
    // Closed up on every sweep with dead components, as these lists are walked for each hook pass.
    for (int k = 0; k < 3; ++k) Compact(hookLists[k], [k](Component* c, int i) { c->listIndex_[k] = i; });
    // With 1000 entries this takes more than 1000 / 4 + 64 = 314 holes. componentHoles also covers
    // the type groups, so both are compacted together.
    if (ManyHoles(componentHoles, components.size())) {
      Compact(components, [](Component* c, int i) { c->registryIndex_ = i; });
      for (auto& group : typeGroups) Compact(group, [](Component* c, int i) { c->groupIndex_ = i; });
      componentHoles = 0;
    }
    std::erase(pendingStart, nullptr);
    componentsDead = false;
  }
  if (objectsDead) {
    // Free in two steps: first drop the dead from the lists, then delete, so
    // destructors that look at the lists see a consistent state.
    std::vector<std::unique_ptr<GameObject>> dead;
    for (GameObject* g : deadObjects) {
      const int i = g->registryIndex_;
      // An object can be listed twice when a hook hung it under a dying one; the second time its
      // slot is already empty and it is skipped.
      if (i < 0 || i >= static_cast<int>(owned.size()) || owned[static_cast<std::size_t>(i)].get() != g) continue;
      dead.push_back(std::move(owned[static_cast<std::size_t>(i)]));
      ++objectHoles;
    }
    deadObjects.clear();
    if (ManyHoles(objectHoles, owned.size())) {
      std::size_t n = 0;
      for (std::size_t i = 0; i < owned.size(); ++i) {
        if (!owned[i]) continue;
        // The index and plain pointer are set before the move below empties slot i.
        owned[i]->registryIndex_ = static_cast<int>(n);
        objects[n] = owned[i].get();
        owned[n++] = std::move(owned[i]);
      }
      owned.resize(n);
      objects.resize(n);
      objectHoles = 0;
    }
    // Cleared before the destructors run, so a death they cause is kept for the next sweep.
    objectsDead = false;
    dead.clear();
  }
}

// An original with a template is built afresh by the factory, so its current component state is
// not carried over; others are copied piece by piece. A rotation without a position is ignored.
GameObject* ObjectRegistry::InstantiateObject(const GameObject* original, Transform* parent, bool worldSpace,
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
    // The local pose is taken as a world pose, and both values are read before either is written.
    // A local position of (1, 0, 0) under a parent at (10, 0, 0) ends up at world x = 1, not 11.
    Vector3 p = t->localPosition_;
    Quaternion r = t->localRotation_;
    t->SetPosition(p);
    t->SetRotation(r);
  }
  // First moment anything can wake, so Awake sees the final name, parent and pose.
  go->building_ = false;
  RefreshActive(go);
  return go;
}

GameObject* ObjectRegistry::CopyStructure(const GameObject* original, Transform* parent) {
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
    // Both are copied before attaching, since AttachComponent reads hooks_ to choose the lists.
    copy->enabled_ = c->enabled_;
    copy->hooks_ = c->hooks_;
    Component* out = nullptr;
    AttachComponent(go, std::move(copy), out);
  }
  for (const Transform* child : ot->children_) {
    GameObject* cc = CopyStructure(child->GetGameObject(), go->transform_);
    cc->building_ = false;  // the root's building flag holds the whole copy inactive
  }
  return go;
}


void ObjectRegistry::RunStarts() {
  // Components made by a Start start in the same pass.
  while (!pendingStart.empty()) {
    std::vector<Component*> batch;
    // Swapped out so that a Start can queue more components without disturbing this walk.
    batch.swap(pendingStart);
    for (Component* c : batch) {
      if (!c) continue;
      // Cleared before the checks, so a component skipped for being disabled can queue again when
      // it is next enabled.
      c->startQueued_ = false;
      if (c->started_ || c->destroying_ || !c->activeAndEnabled_) continue;
      c->started_ = true;
      // Set before the call: if Start disables its own component, the cleared flag is not
      // overwritten afterwards.
      c->runnable_ = true;
      Guard("Start", [&] { c->Start(); });
    }
  }
}

void ObjectRegistry::RunHooks(int k) {
  static const char* const kNames[3] = {"FixedUpdate", "Update", "LateUpdate"};
  auto& list = hookLists[k];
  // Hooks may add components: walk by index.
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    // Skips emptied slots and components not yet started or switched off, including those added
    // during this pass.
    if (!c || !c->runnable_) continue;
    // Caught per component, so one failure doesn't keep the rest from running.
    try {
      switch (k) {
        case 0: c->FixedUpdate(); break;
        case 1: c->Update(); break;
        default: c->LateUpdate(); break;
      }
    } catch (const std::exception& e) {
      LogFailure(kNames[k], e.what());
    } catch (...) {
      LogFailure(kNames[k], "unknown failure");
    }
  }
}

void ObjectRegistry::RunDeferredDestroys(double now) {
  if (deferred.empty()) return;
  std::vector<DeferredDestroy> due;
  std::vector<DeferredDestroy> later;
  for (auto& d : deferred) {
    if (!d.target.IsAlive()) continue;
    (now >= d.due ? due : later).push_back(std::move(d));
  }
  // Stored back before anything is destroyed, because hooks may schedule further destroys. The
  // handles are asked again below, as one destroy can take a later target with it.
  deferred = std::move(later);
  for (auto& d : due)
    if (Object* o = d.target.Get()) DestroyNow(o);
}

// Roots are gathered first because hooks can add to `objects`; children go with their root. Memory
// is still held until Sweep.
void ObjectRegistry::DestroyAll() {
  std::vector<GameObject*> roots;
  for (GameObject* go : objects)
    if (go && go->IsAlive() && !go->GetTransform()->Parent()) roots.push_back(go);
  for (GameObject* go : roots) DestroyObjectNow(go);
}

}  // namespace detail
}  // namespace platform::engine
