/*
 * Keeps the shared service slot and the in-game push service: Init takes only a well-formed id,
 * Started() works out readiness from that and the consent on each call, and Open() asks it before
 * raising NotificationOpened.
 */
#include "platform/sdk/push_notifications.h"

#include <cctype>

#include "platform/engine/log.h"

namespace platform::sdk {

std::shared_ptr<IPushNotifications>& IPushNotifications::Current() {
  static std::shared_ptr<IPushNotifications> current;
  return current;
}

bool LocalPushNotifications::IsAppId(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // The dash positions leave runs of 8, 4, 4, 4 and 12 digits: 0-7, 9-12, 14-17, 19-22, 24-35.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

void LocalPushNotifications::Init(const PushSettings& settings) {
  if (!IsAppId(settings.appId)) {
    engine::Log::Warning("[Push] the application id is not a UUID; pushes stay off");
    return;
  }
  settings_ = settings;
  initialized_ = true;
}

bool LocalPushNotifications::Started() const {
  return initialized_ && (consent_ || !settings_.requiresUserPrivacyConsent);
}

bool LocalPushNotifications::Open(const PushNotification& push) {
  if (!Started()) return false;
  NotificationOpened.Invoke(push);
  return true;
}

}  // namespace platform::sdk
