#pragma once

#include <memory>

#include "interfaces/core/i_disposable.h"
#include "interfaces/core/type_token.h"

namespace core {

// Resolves a type chosen at run time as the factory's item type.
template <class T>
class IFactoryService : public IDisposable {
 public:
  virtual std::shared_ptr<T> GetService(TypeToken type) = 0;
};

}  // namespace core
