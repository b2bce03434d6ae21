#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interfaces/core/i_disposable.h"

namespace services {

// Game-server start-up, reconnect policy and message fan-out.
class IServerService : public core::IDisposable {
 public:
  // The Unix epoch as the service's time base (seconds).
  virtual std::int64_t UnixEpoch() const = 0;
  virtual bool IsReconnect() const = 0;
  virtual void SetIsReconnect(bool value) = 0;
  // None until the first "user.login" message; then its "connectionID".
  virtual std::optional<std::string> ConnectionID() const = 0;
  virtual void ShowDisconnectPopup() = 0;
};

}  // namespace services
