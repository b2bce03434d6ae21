#pragma once

#include "interfaces/core/i_disposable.h"

namespace services {

// One login run; a new one is made for each login.
class ILoginService : public core::IDisposable {
 public:
  virtual void LoginInit() = 0;
};

}  // namespace services
