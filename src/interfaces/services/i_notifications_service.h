#pragma once

#include "interfaces/core/i_disposable.h"

namespace services {

// Local and push notifications.
class INotificationsService : public core::IDisposable {
 public:
  virtual void InitNotifications() = 0;
};

}  // namespace services
