#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "server_client/trelk_object.h"

namespace server_client {

class BindProvider;
class TrelkCommunicator;

// The answer of a bind attempt: the provider and the server's error code.
using BindResultCallback =
    std::function<void(const std::shared_ptr<BindProvider>& provider, const std::string& error_code)>;

// One way of proving who the player is to the game server. A provider logs in
// with a login/password pair ("user.login"), which it either holds already or
// gets by trading a social token for it ("auth.reset"). The base provider has
// nothing to log in with and fails at once with "notInitialized".
// Providers are shared (the auth communicator's process-wide list) and must
// be owned by a std::shared_ptr; main thread only.
class AuthProvider : public std::enable_shared_from_this<AuthProvider> {
 public:
  // (error code, user id): "ok" with the id on success, the code and 0 on failure.
  using AuthResultCallback = std::function<void(const std::string& error_code, std::int32_t user_id)>;

  AuthProvider() = default;
  virtual ~AuthProvider();
  AuthProvider(const AuthProvider&) = delete;
  AuthProvider& operator=(const AuthProvider&) = delete;

  // The "provider" field of requests and part of the bind-flag key.
  virtual std::string ProviderId() const { return "__"; }
  // Forgets the pending callback.
  virtual void DisposeCallbacks();
  virtual void RequestAuth(AuthResultCallback callback, bool reset_auth);
  // Answer to "auth.reset".
  virtual void OnAuthResetResponse(const std::string& error_code, const TrelkObjectPtr& response_data);
  // Answer to "user.login": stores the pair that was used when it is accepted.
  virtual void OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data);
  virtual void InvokeAuthSuccessCallback(std::int32_t user_id);
  virtual void InvokeAuthFailCallback(const std::string& error_code);

  // Providers that bind a social account to the server account hook in here.
  // After an authorisation: bind when `force_all` or when the social account
  // is known not to exist on the server. The base binds nothing.
  virtual void BindAfterAuthorization(bool force_all, const BindResultCallback& single_bind_callback);
  // The stored credentials were cleared: forget the bound state. The base
  // holds none.
  virtual void OnAuthDataCleared() {}

  // With `reset_auth` the social pair is first traded for the account's pair.
  void RequestLogin(const std::string& provider, const std::string& login, const std::string& password,
                    bool reset_auth);
  // Sends "auth.reset"; an accepted answer logs in with the returned pair.
  void ResetAuthAndLogin(const std::string& provider, const std::string& login, const std::string& password);
  // Sends "user.login" straight through the client (no request object: no
  // waiting, merging or retry) and waits for its answer: the first
  // "user.login" message with its id (or with id 0; any id when the client
  // could not send), so a late answer to an earlier login decides nothing.
  void DoRequestLogin(const std::string& login, const std::string& password);
  void OnMessageReceived(const std::string& message_type, const std::string& error_code, const TrelkObjectPtr& data,
                         std::int32_t request_id);

  bool HasPendingCallback() const { return static_cast<bool>(mAuthResultCallback); }

 protected:
  // The communicator of the running process, or nullptr (never creates one).
  static TrelkCommunicator* Communicator();

  AuthResultCallback mAuthResultCallback;
  // The pair of the "user.login" in flight; empty otherwise.
  std::string mLogin;
  std::string mPassword;

 private:
  void Unsubscribe();

  platform::engine::WeakRef<TrelkCommunicator> mSubscribedTo;
  platform::engine::ScopedConnection mMessage;
  std::int32_t mLoginRequestId = 0;
};

}  // namespace server_client
