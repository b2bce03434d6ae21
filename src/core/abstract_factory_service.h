#pragma once

#include <memory>
#include <typeinfo>

#include "core/di_container.h"
#include "core/i_factory_service.h"

namespace core {

// Resolves `type` from the container and gives it as a T: nullptr when the
// container gives nothing, std::bad_cast when the object is not a T. The
// container outlives it.
template <class T>
class AbstractFactoryService : public IFactoryService<T> {
 public:
  std::shared_ptr<T> GetService(TypeToken type) override {
    return _container.Resolve(type).template As<T>();
  }
  void Dispose() override {}

 protected:
  explicit AbstractFactoryService(DIContainer& container) : _container(container) {}

  DIContainer& _container;
};

}  // namespace core
