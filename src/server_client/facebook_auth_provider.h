#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/event.h"
#include "server_client/bind_provider.h"

namespace server_client {

// The social network's login and bind provider ("fb"). It logs in by trading
// the social-login SDK's access token for the account's pair ("auth.reset",
// then "user.login"), binds the token to the logged-in account ("auth.bind")
// and checks it ("auth.exists") once the social provider has initialised.
// Logging out of the social network clears the bound flag.
class FacebookAuthProvider final : public BindProvider {
 public:
  FacebookAuthProvider();
  ~FacebookAuthProvider() override;

  std::string ProviderId() const override { return "fb"; }
  void RequestAuth(AuthResultCallback callback, bool reset_auth) override;
  void OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data) override;
  void RequestBind(BindResultCallback bind_callback) override;
  std::string GetUserId() const override;
  bool CheckAuthExists(CheckAuthExistsCallback callback) override;
  using BindProvider::CheckAuthExists;
  void OnBindDone() override;

  void OnFacebookProviderInitializationComplete();

 private:
  // Subscribes the initialisation handler once.
  void WaitForSocialProvider();
  void StopWaitingForSocialProvider();
  static bool SdkHasLogin();

  platform::engine::ScopedConnection mInitialization;
  // Clears the bind flag when the SDK logs out; one per provider.
  platform::engine::ScopedConnection mLoggedOut;
};

}  // namespace server_client
