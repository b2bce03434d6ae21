#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/dependency_object.h"
#include "core/service_life_time.h"
#include "interfaces/core/type_token.h"

namespace core {

class DIContainer;

namespace detail {

// The map shared by a registry and its container, in registration order.
struct ServiceMap {
  std::unordered_map<TypeToken, std::shared_ptr<DependencyObject>> index;
  std::vector<std::shared_ptr<DependencyObject>> order;

  std::shared_ptr<DependencyObject> Find(const TypeToken& type) const {
    auto it = index.find(type);
    return it == index.end() ? nullptr : it->second;
  }
  void Clear() {
    index.clear();
    order.clear();
  }
};

template <class TService, class TImplementation>
void* Upcast(void* implementation) {
  return static_cast<TService*>(static_cast<TImplementation*>(implementation));
}

}  // namespace detail

// The service registry: service type -> implementation type and lifetime, or
// a ready instance. Registering an interface with its class is one line:
//
//   registry.Register<IChestService, ChestService>();
//   registry.Register<ILoginService, LoginService>(ServiceLifeTime::Transient);
//
// Every operation holds the process-wide registry lock.
class DIService {
 public:
  DIService();

  // Fails with "Already exist {0}" when the service type has an entry.
  template <class TService, class TImplementation>
  void Register(ServiceLifeTime lifeTime = ServiceLifeTime::Singleton) {
    static_assert(std::is_base_of_v<TService, TImplementation>,
                  "the implementation must derive from the service type");
    Add(std::make_shared<DependencyObject>(TypeToken::Of<TService>(), TypeToken::Of<TImplementation>(),
                                           lifeTime, &detail::Upcast<TService, TImplementation>));
  }
  template <class T>
  void Register(ServiceLifeTime lifeTime = ServiceLifeTime::Singleton) {
    Register(TypeToken::Of<T>(), lifeTime);
  }
  void Register(TypeToken type, ServiceLifeTime lifeTime = ServiceLifeTime::Singleton);

  // Adds the instance, or replaces the instance of an existing entry. The
  // registry owns it from then on and disposes it like a cached singleton.
  template <class TService>
  void RegisterInstance(std::shared_ptr<TService> instance) {
    RegisterInstance(TypeToken::Of<TService>(), ServiceObject::From(std::move(instance)));
  }
  void RegisterInstance(TypeToken type, ServiceObject instance);

  std::shared_ptr<DIContainer> GenerateContainer() const;

  static std::recursive_mutex& SyncRoot();

 private:
  friend class DIContainer;
  void Add(std::shared_ptr<DependencyObject> entry);

  std::shared_ptr<detail::ServiceMap> map_;
};

}  // namespace core
