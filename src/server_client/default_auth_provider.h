#pragma once

#include "server_client/auth_provider.h"

namespace server_client {

// Logs in with the pair the server issued at registration, as stored in
// TrelkPrefs. Never listed: the auth communicator makes one when it needs it.
class DefaultAuthProvider : public AuthProvider {
 public:
  std::string ProviderId() const override { return "__"; }
  // Fails with "notInitialized" when no pair is stored; `reset_auth` is unused.
  void RequestAuth(AuthResultCallback callback, bool reset_auth) override;
  // Logs in with a pair in hand (a new account's, whether or not it could
  // be stored).
  void RequestAuthWith(AuthResultCallback callback, const std::string& login, const std::string& password);
  // "noSuchUser" deletes the stored pair: the server no longer knows it.
  void OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data) override;
};

}  // namespace server_client
