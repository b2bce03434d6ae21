#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server_client/social_user_profile.h"
#include "server_client/trelk_event.h"

namespace server_client {

// The provider of one social network: initialisation (which logs the player
// in and reads the profile), the player's profile and the process-wide
// profile cache shared by every provider. Main thread only.
class SocialProvider {
 public:
  using Action = std::function<void()>;

  virtual ~SocialProvider() = default;

  bool Initialized() const { return mInitialized; }
  virtual std::string NetworkType() const = 0;
  const SocialUserProfilePtr& PlayerProfile() const { return mPlayerProfile; }

  TrelkEvent<> InitializationComplete;
  TrelkEvent<> InitializationFailed;
  TrelkEvent<> LoggedOut;

  // `callback` runs once initialisation completes, `fail_callback` once it
  // fails; one of them runs for each Init.
  virtual void Init(Action callback, Action fail_callback) = 0;

  // Keeps a profile under its combined id when it has an id and a first name.
  static void AddProfileToCache(const SocialUserProfilePtr& profile);
  // The cached profile of that combined id, or nullptr.
  static SocialUserProfilePtr GetCachedProfile(const std::string& combined_id);
  static std::size_t CachedProfilesCount() { return mProfilesCache.size(); }
  static void ClearProfilesCache() { mProfilesCache.clear(); }

  void DispatchEventInitializationComplete();
  void DispatchEventInitializationFailed();

 protected:
  static void LogHandlerError(std::exception_ptr error);

  bool mInitialized = false;
  SocialUserProfilePtr mPlayerProfile;

 private:
  static inline std::map<std::string, SocialUserProfilePtr> mProfilesCache;
};

}  // namespace server_client
