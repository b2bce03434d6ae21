/*
 * Passes addresses to an installed opener, or logs and lists them when there is none, and records
 * push consent and user id in memory. Both classes work on process-wide state without a lock,
 * which lasts until their Reset.
 */
#include "platform/sdk/open_url.h"

#include <utility>

#include "platform/engine/log.h"

namespace platform::sdk {

namespace {
struct UrlState {
  std::function<void(const std::string&)> opener;
  std::vector<std::string> opened;
};
UrlState& Urls() {
  static UrlState state;
  return state;
}
PushNotificationsSdk::State& Push() {
  static PushNotificationsSdk::State state;
  return state;
}
}  // namespace

void OpenUrl::Open(const std::string& url) {
  if (Urls().opener) {
    // An address handed to the opener does not appear in Opened().
    Urls().opener(url);
    return;
  }
  engine::Log::Info("Open URL: " + url);
  Urls().opened.push_back(url);
}

void OpenUrl::SetOpener(std::function<void(const std::string&)> opener) { Urls().opener = std::move(opener); }
const std::vector<std::string>& OpenUrl::Opened() { return Urls().opened; }
// Drops the installed opener as well as the list.
void OpenUrl::Reset() { Urls() = UrlState{}; }

void PushNotificationsSdk::ProvideUserConsent(bool granted) {
  Push().consentGiven = granted;
  // Counts refusals as well as grants.
  ++Push().consentCalls;
}
void PushNotificationsSdk::SetExternalUserId(const std::string& id) { Push().externalUserId = id; }
const PushNotificationsSdk::State& PushNotificationsSdk::Current() { return Push(); }
void PushNotificationsSdk::Reset() { Push() = State{}; }

}  // namespace platform::sdk
