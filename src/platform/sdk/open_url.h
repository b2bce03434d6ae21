#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::sdk {

// Opens an address in the system's browser or store. This machine has
// neither, so by default the address is logged and kept; a front end puts
// its own opener in place.
class OpenUrl {
 public:
  static void Open(const std::string& url);
  // nullptr restores the default.
  static void SetOpener(std::function<void(const std::string&)> opener);
  // The addresses opened through the default, oldest first.
  static const std::vector<std::string>& Opened();
  static void Reset();
};

// The push-notification service's consent and user binding.
class PushNotificationsSdk {
 public:
  struct State {
    bool consentGiven = false;
    int consentCalls = 0;
    std::string externalUserId;
  };
  static void ProvideUserConsent(bool granted);
  static void SetExternalUserId(const std::string& id);
  static const State& Current();
  static void Reset();
};

}  // namespace platform::sdk
