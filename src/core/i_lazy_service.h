#pragma once

#include <memory>

#include "interfaces/core/i_disposable.h"

namespace core {

// A dependency fetched at the moment of use.
template <class T>
class ILazyService : public IDisposable {
 public:
  virtual std::shared_ptr<T> GetService() = 0;
};

}  // namespace core
