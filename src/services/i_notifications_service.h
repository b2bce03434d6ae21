#pragma once

namespace services {

// Local and push notifications.
class INotificationsService {
 public:
  virtual ~INotificationsService() = default;
  virtual void InitNotifications() = 0;
  virtual void Dispose() = 0;
};

}  // namespace services
