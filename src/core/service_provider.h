#pragma once

#include "core/di_container.h"
#include "core/i_service_provider.h"

namespace core {

// Resolves through the container on every call. The container outlives it.
class ServiceProvider : public IServiceProvider {
 public:
  explicit ServiceProvider(DIContainer& container) : _container(container) {}

  using IServiceProvider::GetService;
  ServiceObject GetService(TypeToken type) override { return _container.Resolve(type); }
  void Dispose() override {}

 private:
  DIContainer& _container;
};

}  // namespace core
