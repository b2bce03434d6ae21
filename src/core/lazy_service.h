#pragma once

#include <memory>

#include "core/di_container.h"
#include "core/i_lazy_service.h"

namespace core {

// Resolves T on every call, keeping nothing itself: a singleton comes from
// the container's cache, a transient is new each time. Registered as an
// instance under its own type, so a constructor can declare it:
//
//   registry.RegisterInstance(std::make_shared<LazyService<ILoginService>>(*container));
//   using Dependencies = Inject<LazyService<ILoginService>, IPopupService>;
//
// The container outlives it.
template <class T>
class LazyService : public ILazyService<T> {
 public:
  explicit LazyService(DIContainer& container) : _container(container) {}

  std::shared_ptr<T> GetService() override { return _container.template Resolve<T>(); }
  void Dispose() override {}

 private:
  DIContainer& _container;
};

}  // namespace core
