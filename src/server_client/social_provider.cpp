/*
 * Keeps the profile cache that all providers share and raises the initialisation events, passing
 * LogHandlerError as the error callback. The cache holds shared pointers, so a caller that looks a
 * profile up gets the cached object itself, not a copy.
 */
#include "server_client/social_provider.h"

#include "server_client/debug_logger.h"

namespace server_client {

void SocialProvider::AddProfileToCache(const SocialUserProfilePtr& profile) {
  if (!profile || profile->Id().empty() || profile->FirstName.empty()) return;
  // The key is read once, so a later SetId leaves the entry under the old key. An equal key
  // replaces the earlier profile.
  mProfilesCache[profile->CombinedUserID()] = profile;
}

SocialUserProfilePtr SocialProvider::GetCachedProfile(const std::string& combined_id) {
  auto it = mProfilesCache.find(combined_id);
  return it == mProfilesCache.end() ? nullptr : it->second;
}

void SocialProvider::LogHandlerError(std::exception_ptr error) {
  DebugLogger::LogError("[SocialProvider] A handler failed: " + ErrorMessage(error));
}

void SocialProvider::DispatchEventInitializationComplete() { InitializationComplete.Raise(&LogHandlerError); }

void SocialProvider::DispatchEventInitializationFailed() { InitializationFailed.Raise(&LogHandlerError); }

}  // namespace server_client
