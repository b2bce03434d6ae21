#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/di_service.h"
#include "interfaces/core/type_token.h"

namespace core {

// A failure of registration, resolution or release, with the container's
// message.
class ContainerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Resolves services by type with constructor injection over a registry's
// map. Singletons are cached; an unregistered concrete type asked through
// Resolve is registered as a singleton first. A class's dependencies are its
// declared Inject list (see inject.h), built first and in order.
class DIContainer {
 public:
  explicit DIContainer(DIService registry);

  // The service for `type`; throws ContainerError on failure.
  ServiceObject Resolve(TypeToken type);
  template <class T>
  std::shared_ptr<T> Resolve() {
    return Resolve(TypeToken::Of<T>()).template As<T>();
  }

  // Disposes and forgets one cached service, and drops its first bus
  // subscription.
  void Release(TypeToken type);
  template <class T>
  void Release() {
    Release(TypeToken::Of<T>());
  }
  // Disposes every cached service in registration order (scene components
  // are left to the engine) and empties the registry.
  void ReleaseAll();

  static std::recursive_mutex& SyncRoot();

 private:
  friend ServiceObject detail::ResolveDependency(DIContainer&, const TypeToken&);
  ServiceObject DoResolve(TypeToken type);
  ServiceObject Create(DependencyObject& entry, TypeToken build);

  // Classes whose creation is under way, to refuse circular construction.
  std::vector<const detail::TypeData*> _objectGraph;
  std::shared_ptr<detail::ServiceMap> _serviceDictionary;
  DIService _diService;
};

}  // namespace core
