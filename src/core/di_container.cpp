/*
 * Builds services on demand and caches the singletons. Resolve answers from the cache or passes on
 * to DoResolve, which picks the class to build; Create then constructs it, coming back to
 * DoResolve for each dependency. That re-entry on one thread is why the lock is recursive, and all
 * containers share it. Where both locks are needed, the container's is taken before the
 * registry's; keep that order to avoid a deadlock.
 */
#include "core/di_container.h"

#include <algorithm>

#include "core/event_controller.h"
#include "platform/engine/log.h"

namespace core {

using platform::engine::Log;

namespace detail {

// Dependencies skip the automatic registration done in Resolve: a constructor argument whose type
// has no entry fails with "is not found".
ServiceObject ResolveDependency(DIContainer& container, const TypeToken& type) {
  return container.DoResolve(type);
}

}  // namespace detail

// The map pointer is copied before the registry is moved from, because _serviceDictionary is
// declared ahead of _diService. Both share one map, so later registrations are seen here.
DIContainer::DIContainer(DIService registry)
    : _serviceDictionary(registry.map_), _diService(std::move(registry)) {}

std::recursive_mutex& DIContainer::SyncRoot() {
  static std::recursive_mutex lock;
  return lock;
}

ServiceObject DIContainer::Resolve(TypeToken type) {
  {
    std::lock_guard guard(SyncRoot());
    std::shared_ptr<DependencyObject> entry = _serviceDictionary->Find(type);
    if (!entry) {
      // An abstract type is left unregistered, so DoResolve below throws for it.
      if (!type.IsAbstract()) _diService.Register(type, ServiceLifeTime::Singleton);
    } else if (entry->Implementation) {
      return entry->Implementation;  // a given instance or a cached singleton
    }
  }
  return DoResolve(type);
}

ServiceObject DIContainer::DoResolve(TypeToken type) {
  std::lock_guard guard(SyncRoot());
  std::shared_ptr<DependencyObject> entry = _serviceDictionary->Find(type);
  if (!entry) throw ContainerError("Service of type " + type.Name() + " is not found");
  if (entry->Implementation) return entry->Implementation;

  const TypeToken build = entry->ImplementationType.value_or(entry->ServiceType);
  if (build.IsAbstract())
    throw ContainerError("Cannot instantiate abstract classes or interfaces " + build.Name());
  if (!build.Data()->create) throw ContainerError(build.Name() + " has no public constructors ");
  return Create(*entry, build);
}

ServiceObject DIContainer::Create(DependencyObject& entry, TypeToken build) {
  try {
    const detail::TypeData* data = build.Data();
    // If A needs B and B needs A, the list holds A and B when A is asked for again, and this
    // throws. The message is then logged three times, once by each nested Create.
    if (std::find(_objectGraph.begin(), _objectGraph.end(), data) != _objectGraph.end())
      throw ContainerError(build.Name() + " has circular dependency!");
    _objectGraph.push_back(data);

    std::shared_ptr<void> created = data->create(*this);
    ServiceObject object;
    object.object = created.get();
    object.objectType = build;
    // The service pointer can differ from the object pointer when the service type is not the
    // first base, so the void pointer must go through the stored cast.
    object.service = entry.Convert ? entry.Convert(created.get()) : created.get();
    object.serviceType = entry.ServiceType;
    object.disposable = data->asDisposable(created.get());
    object.sceneComponent = data->isSceneComponent(created.get());
    object.owner = std::move(created);

    // A transient is not stored, so the next request builds another.
    if (entry.LifeTime == ServiceLifeTime::Singleton) entry.Implementation = object;
    _objectGraph.clear();
    return object;
  } catch (const std::exception& error) {
    // Every creation the failure passes through logs it and hands on only
    // its message.
    Log::Error(std::string(error.what()) + "\n" + Log::StackTrace());
    _objectGraph.clear();
    throw ContainerError(error.what());
  } catch (...) {
    Log::Error("Unknown exception while creating " + build.Name() + "\n" + Log::StackTrace());
    _objectGraph.clear();
    throw ContainerError("Unknown exception while creating " + build.Name());
  }
}

void DIContainer::Release(TypeToken type) {
  std::lock_guard guard(SyncRoot());
  std::shared_ptr<DependencyObject> entry = _serviceDictionary->Find(type);
  if (!entry || !entry->Implementation) return;
  // This copy keeps the service alive until its subscriptions are removed, even if its entry is
  // emptied meanwhile.
  const ServiceObject object = entry->Implementation;
  // The entry forgets the object even when its disposal fails.
  struct Forget {
    DependencyObject& entry;
    ~Forget() { entry.Implementation = ServiceObject{}; }
  } forget{*entry};
  if (!object.disposable) throw ContainerError(object.objectType.Name() + " does not implement IDisposable");
  object.disposable->Dispose();
  // A released service is heard no more, whatever it forgot to unsubscribe.
  EventController::RemoveSubscriptionsOf(object.objectType.Data()->identity(object.object));
}

void DIContainer::ReleaseAll() {
  {
    std::lock_guard guard(SyncRoot());
    // Walks a copy, so a Dispose that registers something cannot invalidate the loop.
    const std::vector<std::shared_ptr<DependencyObject>> entries = _serviceDictionary->order;
    for (const std::shared_ptr<DependencyObject>& entry : entries) {
      if (!entry->Implementation || entry->Implementation.sceneComponent) continue;
      if (!entry->Implementation.disposable)
        throw ContainerError(entry->Implementation.objectType.Name() + " does not implement IDisposable");
      entry->Implementation.disposable->Dispose();
      EventController::RemoveSubscriptionsOf(
          entry->Implementation.objectType.Data()->identity(entry->Implementation.object));
      entry->Implementation = ServiceObject{};
    }
    std::lock_guard registry(DIService::SyncRoot());
    _serviceDictionary->Clear();
  }
  _objectGraph.clear();
}

}  // namespace core
