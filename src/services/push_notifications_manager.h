#pragma once

#include <map>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/sdk/push_notifications.h"

namespace services {

// Starts the push-notification service and reports the pushes the player
// opened. The service stays idle until the login or the terms popup give
// the player's consent. A persistent scene component.
class PushNotificationsManager : public platform::engine::Component {
 public:
  // The build's application id of the push service (a UUID); the default is
  // the local stand-in's, BLOCKDRIFT_PUSH_APP_ID overrides it.
  static std::string AppId();

  void Init();
  void HandleNotificationOpened(const platform::sdk::PushNotification& result);
  // "{key=value,key=value}".
  static std::string ToDebugString(const std::map<std::string, std::string>& map);

 protected:
  void Start() override;
  std::unique_ptr<platform::engine::Component> Clone() const override {
    return std::make_unique<PushNotificationsManager>();
  }

 private:
  platform::engine::ScopedConnection opened_;
};

}  // namespace services
