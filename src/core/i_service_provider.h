#pragma once

#include <memory>

#include "interfaces/core/i_disposable.h"
#include "interfaces/core/type_token.h"

namespace core {

// The container as the facades see it.
class IServiceProvider : public IDisposable {
 public:
  virtual ServiceObject GetService(TypeToken type) = 0;

  template <class T>
  std::shared_ptr<T> GetService() {
    return GetService(TypeToken::Of<T>()).template As<T>();
  }
};

}  // namespace core
