/*
 * Logs in with a stored or supplied pair and reports the outcome through the one callback kept in
 * mAuthResultCallback. Both request methods store the callback before the login is sent, because
 * OnAuthLoginResponse needs it to turn the error code into success or failure.
 */
#include "server_client/default_auth_provider.h"

#include "server_client/trelk_prefs.h"

namespace server_client {

void DefaultAuthProvider::RequestAuth(AuthResultCallback callback, bool /*reset_auth*/) {
  mAuthResultCallback = std::move(callback);
  std::string uid = TrelkPrefs::GetString(TrelkPrefs::AUTH_UID);
  std::string key = TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY);
  if (uid.empty() || key.empty()) {
    InvokeAuthFailCallback("notInitialized");
    return;
  }
  DoRequestLogin(uid, key);
}

void DefaultAuthProvider::RequestAuthWith(AuthResultCallback callback, const std::string& login,
                                          const std::string& password) {
  mAuthResultCallback = std::move(callback);
  DoRequestLogin(login, password);
}

void DefaultAuthProvider::OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data) {
  AuthProvider::OnAuthLoginResponse(error_code, data);
  // Without a callback nothing below runs, including the deletion of the stored pair.
  if (!mAuthResultCallback) return;
  if (error_code == "ok") {
    InvokeAuthSuccessCallback(data ? data->SafeGetValue<std::int32_t>("id", 0) : 0);
  } else if (error_code == "noSuchUser") {
    // The pair goes before the callback runs, so a callback that calls RequestAuth again gets
    // "notInitialized" instead of sending the rejected pair once more.
    TrelkPrefs::DeleteKey(TrelkPrefs::AUTH_UID);
    TrelkPrefs::DeleteKey(TrelkPrefs::AUTH_KEY);
    InvokeAuthFailCallback("noSuchUser");
  } else {
    InvokeAuthFailCallback(error_code);
  }
}

}  // namespace server_client
