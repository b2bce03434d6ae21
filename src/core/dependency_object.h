#pragma once

#include <optional>

#include "core/service_life_time.h"
#include "interfaces/core/type_token.h"

namespace core {

// One registry entry, shared by the registry and the container.
class DependencyObject {
 public:
  // Converts a built implementation (as its own type) to the service type.
  using ToService = void* (*)(void*);

  DependencyObject(TypeToken serviceType, ServiceLifeTime lifeTime)
      : ServiceType(serviceType), LifeTime(lifeTime) {}
  DependencyObject(TypeToken serviceType, ServiceObject implementation)
      : ServiceType(serviceType), Implementation(std::move(implementation)),
        LifeTime(ServiceLifeTime::Singleton) {}
  DependencyObject(TypeToken serviceType, TypeToken implementationType, ServiceLifeTime lifeTime,
                   ToService toService)
      : ServiceType(serviceType), ImplementationType(implementationType), LifeTime(lifeTime),
        Convert(toService) {}

  TypeToken ServiceType;
  // The class to build; when empty, ServiceType itself.
  std::optional<TypeToken> ImplementationType;
  // The given instance or the cached singleton.
  ServiceObject Implementation;
  ServiceLifeTime LifeTime;
  ToService Convert = nullptr;
};

}  // namespace core
