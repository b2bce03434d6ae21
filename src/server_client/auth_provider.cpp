/*
 * Logs a player in and stores the pair that worked. RequestLogin hands the given pair straight to
 * DoRequestLogin, or first sends "auth.reset", whose accepted answer supplies the pair for that
 * same step. DoRequestLogin listens to the communicator's messages and sends "user.login";
 * OnMessageReceived picks out the answer and ends the subscription before passing it on. The pair
 * waits in mLogin and mPassword meanwhile. Failures before the login step reach the requester
 * through a result callback that is used once.
 */
#include "server_client/auth_provider.h"

#include "server_client/debug_logger.h"
#include "server_client/masked_json.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_prefs.h"

namespace server_client {

AuthProvider::~AuthProvider() { Unsubscribe(); }

TrelkCommunicator* AuthProvider::Communicator() {
  return TrelkCommunicator::InstanceInitialized() ? TrelkCommunicator::Instance() : nullptr;
}

void AuthProvider::DisposeCallbacks() { mAuthResultCallback = nullptr; }

// Fails synchronously: the callback has already run, with user id 0, when this returns.
void AuthProvider::RequestAuth(AuthResultCallback callback, bool /*reset_auth*/) {
  mAuthResultCallback = std::move(callback);
  InvokeAuthFailCallback("notInitialized");
}

void AuthProvider::RequestLogin(const std::string& provider, const std::string& login, const std::string& password,
                                bool reset_auth) {
  // The provider name matters only for the reset; a direct login sends just the pair.
  if (reset_auth) {
    ResetAuthAndLogin(provider, login, password);
  } else {
    DoRequestLogin(login, password);
  }
}

void AuthProvider::ResetAuthAndLogin(const std::string& provider, const std::string& login,
                                     const std::string& password) {
  TrelkCommunicator* communicator = Communicator();
  if (!communicator) {
    InvokeAuthFailCallback("notReady");
    return;
  }
  auto data = std::make_shared<TrelkObject>();
  data->Set("ckey", TrelkConfig::ClientKey);
  data->Set("provider", provider);
  data->Set("login", login);
  data->Set("auth", password);
  // A weak reference, unlike the one in DoRequestLogin: a pending reset does not keep the provider
  // alive, and its answer is dropped once the provider is gone.
  std::weak_ptr<AuthProvider> self = weak_from_this();
  communicator->CreateRequest("auth.reset")
      ->RequestAuth(data, [self](const std::string& error_code, const TrelkObjectPtr& response_data) {
        if (auto provider = self.lock()) provider->OnAuthResetResponse(error_code, response_data);
      });
}

void AuthProvider::OnAuthResetResponse(const std::string& error_code, const TrelkObjectPtr& response_data) {
  if (error_code != "ok") {
    InvokeAuthFailCallback(error_code);
    return;
  }
  // A null answer or a missing key gives empty strings. The login is still sent with them, but
  // OnAuthLoginResponse does not store an empty pair.
  std::string uid = response_data ? response_data->SafeGetValue<std::string>("uid", "") : std::string();
  std::string password = response_data ? response_data->SafeGetValue<std::string>("password", "") : std::string();
  DoRequestLogin(uid, password);
}

void AuthProvider::DoRequestLogin(const std::string& login, const std::string& password) {
  mLogin = login;
  mPassword = password;
  TrelkCommunicator* communicator = Communicator();
  // Drops the handler and request id of an earlier login, so at most one login is awaited; its
  // late answer cannot be taken for this one.
  Unsubscribe();
  if (!communicator || !communicator->Client()) {
    // Nothing to send through; the communicator starts again after a reconnect.
    DebugLogger::LogWarning("[AuthProvider] DoRequestLogin - no connection");
    return;
  }
  // The handler keeps the provider alive until the answer arrives, even when
  // nothing else holds it any more: the answer still stores the pair.
  std::shared_ptr<AuthProvider> self = shared_from_this();
  mSubscribedTo = communicator;
  // Connected before the request goes out, so an answer delivered during SendRequest would still
  // be seen. mLoginRequestId is 0 until that call returns, and the id check lets such an answer
  // through.
  mMessage = communicator->MessageReceived.Connect(
      [self](const std::string& type, const std::string& code, const TrelkObjectPtr& data, std::int32_t id) {
        self->OnMessageReceived(type, code, data, id);
      });
  auto body = std::make_shared<TrelkObject>();
  body->Set("login", login);
  body->Set("auth", password);
  body->Set("loginGame", true);
  body->Set("version", static_cast<std::int32_t>(TrelkClient::TRELK_VERSION));
  body->Set("appInfo", TrelkConfig::AppInfo);
  mLoginRequestId = communicator->Client()->SendRequest("user.login", body);
}

void AuthProvider::OnMessageReceived(const std::string& message_type, const std::string& error_code,
                                     const TrelkObjectPtr& data, std::int32_t request_id) {
  if (message_type != "user.login") return;
  // An id of 0 on either side matches anything. With request 7 in flight, an answer with id 5 is
  // ignored, while 7 or 0 is accepted.
  if (mLoginRequestId != 0 && request_id != 0 && request_id != mLoginRequestId) return;
  // Keep this object alive past the removal of the handler that holds it.
  std::shared_ptr<AuthProvider> self = shared_from_this();
  // Must come before the answer is handled: a repeated message then finds no handler, and a login
  // started by an override keeps its new subscription instead of losing it here.
  Unsubscribe();
  OnAuthLoginResponse(error_code, data);
}

void AuthProvider::OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data) {
  DebugLogger::Log("[AuthProvider] OnAuthLoginResponse " + error_code + " " +
                   (data ? MaskedJSONString(*data) : std::string("null")));
  // Only an accepted pair with both halves filled replaces the stored one; a refused login leaves
  // the stored credentials alone.
  if (error_code == "ok" && !mLogin.empty() && !mPassword.empty()) {
    TrelkPrefs::StorePair(mLogin, mPassword);
  }
  // Cleared whatever the result, so a later answer cannot store a pair left over from this login.
  mLogin.clear();
  mPassword.clear();
}

void AuthProvider::InvokeAuthSuccessCallback(std::int32_t user_id) {
  // Moved out before the call, so it runs at most once and may start a new request whose callback
  // is not wiped afterwards. The explicit null is needed because a moved-from std::function has an
  // unspecified state.
  AuthResultCallback callback = std::move(mAuthResultCallback);
  mAuthResultCallback = nullptr;
  if (callback) callback("ok", user_id);
}

void AuthProvider::InvokeAuthFailCallback(const std::string& error_code) {
  AuthResultCallback callback = std::move(mAuthResultCallback);
  mAuthResultCallback = nullptr;
  if (callback) callback(error_code, 0);
}

void AuthProvider::BindAfterAuthorization(bool /*force_all*/, const BindResultCallback& /*single_bind_callback*/) {}

void AuthProvider::Unsubscribe() {
  mMessage.Disconnect();
  mSubscribedTo = nullptr;
  mLoginRequestId = 0;
}

}  // namespace server_client
