#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine_event.h"

namespace platform::sdk {

// A push the player opened, with the sender's additional data.
struct PushNotification {
  std::string title;
  std::string body;
  std::map<std::string, std::string> additionalData;
};

struct PushSettings {
  std::string appId;
  // Nothing works until the player's consent is given.
  bool requiresUserPrivacyConsent = true;
  bool autoPrompt = false;
  bool inAppLaunchUrl = false;
  // Pushes that arrive while the game is in front show as system notifications.
  bool showInForeground = true;
};

// The push-notification service. Main thread.
class IPushNotifications {
 public:
  virtual ~IPushNotifications() = default;
  virtual void Init(const PushSettings& settings) = 0;
  virtual void UserDidProvideConsent(bool consent) = 0;
  virtual void SetExternalUserId(const std::string& userId) = 0;
  // Initialised and, when consent is required, given it.
  virtual bool Started() const = 0;

  engine::EngineEvent<const PushNotification&> NotificationOpened;

  // The service the game uses; nullptr until set.
  static std::shared_ptr<IPushNotifications>& Current();
};

// A push service inside the game: it starts only once initialised with a
// well-formed application id and, when required, given consent; pushes
// handed to it before then are dropped.
class LocalPushNotifications final : public IPushNotifications {
 public:
  // 32 hexadecimal digits in groups of 8-4-4-4-12.
  static bool IsAppId(const std::string& id);

  void Init(const PushSettings& settings) override;
  void UserDidProvideConsent(bool consent) override { consent_ = consent; }
  void SetExternalUserId(const std::string& userId) override { externalUserId_ = userId; }
  bool Started() const override;
  // A push the player opens; false (dropped) while not started.
  bool Open(const PushNotification& push);

  const std::string& ExternalUserId() const { return externalUserId_; }
  const PushSettings& Settings() const { return settings_; }

 private:
  bool initialized_ = false;
  bool consent_ = false;
  PushSettings settings_;
  std::string externalUserId_;
};

// Records what is asked of it; tests open pushes by hand.
class ScriptedPushNotifications final : public IPushNotifications {
 public:
  void Init(const PushSettings& s) override {
    settings = s;
    ++inits;
  }
  void UserDidProvideConsent(bool c) override { consent = c; }
  void SetExternalUserId(const std::string& id) override { externalUserIds.push_back(id); }
  bool Started() const override { return inits > 0 && (consent || !settings.requiresUserPrivacyConsent); }
  void Open(const PushNotification& push) { NotificationOpened.Invoke(push); }

  PushSettings settings;
  int inits = 0;
  bool consent = false;
  std::vector<std::string> externalUserIds;
};

}  // namespace platform::sdk
