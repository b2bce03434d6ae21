/*
 * Starts the push service and forwards opened pushes to analytics. Start keeps the object across
 * scene loads, then runs Init, which picks an implementation, initialises it with consent required
 * and connects the open handler last.
 */
#include "services/push_notifications_manager.h"

#include <cstdlib>

#include "platform/engine/log.h"
#include "services/analytic_core.h"

namespace services {

namespace sdk = platform::sdk;

std::string PushNotificationsManager::AppId() {
  if (const char* id = std::getenv("BLOCKDRIFT_PUSH_APP_ID")) return id;
  return "6f1c2a3e-0b7d-4e55-9a21-3c4d5e6f7a80";
}

void PushNotificationsManager::Start() {
  DontDestroyOnLoad(GetGameObject());
  Init();
}

void PushNotificationsManager::Init() {
  auto& push = sdk::IPushNotifications::Current();
  // The reference is to the shared slot itself, so the fallback installed here is also what later
  // callers of Current() get.
  if (!push) push = std::make_shared<sdk::LocalPushNotifications>();
  sdk::PushSettings settings;
  settings.appId = AppId();
  settings.requiresUserPrivacyConsent = true;
  settings.autoPrompt = false;
  settings.inAppLaunchUrl = false;
  settings.showInForeground = true;
  push->Init(settings);
  opened_ = push->NotificationOpened.Connect([this](const sdk::PushNotification& p) { HandleNotificationOpened(p); });
}

void PushNotificationsManager::HandleNotificationOpened(const sdk::PushNotification& result) {
  platform::engine::Log::Info("АНАЛИТИКА - вернулись с пуш уведомления");
  if (auto* analytics = AnalyticCore::Instance()) analytics->NotifyReceived("push", ToDebugString(result.additionalData));
}

// Pairs come out in key order because std::map is sorted: b=2 and a=1 give "{a=1,b=2}", and an
// empty map gives "{}".
std::string PushNotificationsManager::ToDebugString(const std::map<std::string, std::string>& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ",";
    first = false;
    out += key + "=" + value;
  }
  return out + "}";
}

}  // namespace services
