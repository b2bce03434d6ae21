#pragma once

#include <type_traits>

namespace core {

// The constructor dependencies of a service, in parameter order. A class
// declares them as `using Dependencies = Inject<IFoo, IBar>;` and takes a
// std::shared_ptr of each, in that order:
//
//   class ChestService : public IChestService {
//    public:
//     using Dependencies = Inject<IPopupService, IShopService>;
//     ChestService(std::shared_ptr<IPopupService>, std::shared_ptr<IShopService>);
//   };
//
// A class without the declaration is built with its default constructor.
template <class... D>
struct Inject {};

// Where a class cannot carry the declaration, specialise this instead.
template <class T, class = void>
struct InjectOf {
  using type = Inject<>;
};
template <class T>
struct InjectOf<T, std::void_t<typename T::Dependencies>> {
  using type = typename T::Dependencies;
};

}  // namespace core
