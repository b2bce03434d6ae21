#pragma once

namespace services {

// One login run; a new one is made for each login.
class ILoginService {
 public:
  virtual ~ILoginService() = default;
  virtual void LoginInit() = 0;
  virtual void Dispose() = 0;
};

}  // namespace services
