#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server_client/facebook_user_profile.h"
#include "server_client/social_provider.h"
#include "server_client/trelk_event.h"

namespace server_client {

// The provider of the social network the game uses ("FB"), driving the
// platform's social-login SDK: initialise, log in with read permissions,
// read the player's profile ("me") and the app link. One per process.
//
// Every Init ends in one of its two callbacks: also when the profile
// request fails or a login brings no access token (both count as failed
// initialisation). Logging out of the SDK, from anywhere, raises LoggedOut
// and makes the provider uninitialised again. Main thread only.
class FacebookProvider final : public SocialProvider {
 public:
  static inline const std::vector<std::string> SUPPORTED_READ_PERMISSIONS{"public_profile"};
  static constexpr const char* PROFILE_FIELDS = "id,first_name,last_name,picture";

  static FacebookProvider& Instance();
  // The instance exists and is initialised.
  static bool InstanceInitialized();
  // Raised after every completed initialisation of the instance.
  static inline TrelkEvent<> InstanceInitializationComplete;

  std::string NetworkType() const override { return "FB"; }
  void Init(Action callback, Action fail_callback) override;
  // The app's link as the SDK reports it, without its query; "" when unknown.
  const std::string& AppLink() const { return mAppLink; }

  // A profile from the SDK's answer to the profile request (raw JSON text or
  // its map): id, names and photo addresses on the graph endpoint. Cached.
  static std::shared_ptr<FacebookUserProfile> PrepareProfile(const std::string& json);
  static std::shared_ptr<FacebookUserProfile> PrepareProfile(const TrelkObject& data);

  // Drops the instance and its handlers (tests).
  static void DestroyInstance();

  FacebookProvider();
  ~FacebookProvider() override;

 private:
  void OnInitComplete();
  void OnLoginResult(const std::string& error, bool cancelled);
  // `after_login`: the profile completes an initialisation that logged in;
  // otherwise one that found the player logged in already.
  void RequestProfile(bool after_login);
  void OnProfileResponse(const std::string& error, const std::string& raw, bool after_login);
  void RequestAppLink();
  void CallInitializationCompleteCallback();
  void CallInitializationFailedCallback(const std::string& reason);
  void OnSdkLoggedOut();

  static inline std::unique_ptr<FacebookProvider> sInstance;

  std::string mAppLink;
  Action mInitializationCompleteCallback;
  Action mInitializationFailedCallback;
  // Counts Init calls so that an answer to an older one changes nothing.
  std::uint64_t mInitSerial = 0;
  int mLogoutListener = 0;
  // Lets SDK answers that outlive the provider find out.
  std::shared_ptr<int> mLifetime = std::make_shared<int>(0);
};

}  // namespace server_client
