/*
 * Tracks whether a social account is known to the server and bound to this user, and acts on what
 * it learns. Login, reset and "auth.exists" answers update AccountExists, while the persistent
 * flag records a finished bind. For a logged-in client, a check then either requests a bind for an
 * unknown account or reports a collision for one that belongs to somebody else. Bind answers set
 * the flag first and then release the waiting callback.
 */
#include "server_client/bind_provider.h"

#include <utility>

#include "server_client/debug_logger.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_prefs.h"

namespace server_client {

std::string BindProvider::BindDonePrefsKey() const { return TrelkPrefs::AUTH_BIND_DONE + ProviderId(); }

// A missing entry reads as 0, so a provider that was never bound counts as not done.
bool BindProvider::IsBindDone() const { return TrelkPrefs::GetInt(BindDonePrefsKey(), 0) == 1; }

bool BindProvider::ClientLoggedIn() {
  TrelkCommunicator* communicator = Communicator();
  return communicator && communicator->Client() && communicator->Client()->LoggedIn();
}

void BindProvider::DisposeCallbacks() {
  mBindResultCallback = nullptr;
  AuthProvider::DisposeCallbacks();
}

void BindProvider::SetBindDoneFlag(bool value, bool invoke_callback) {
  // Setting the same value again does nothing, so OnBindDone runs only on a change from false to
  // true, not on each confirmation.
  if (value == IsBindDone()) return;
  DebugLogger::LogFormat("[BindProvider] ({0}) Set bind done flag to {1}", ProviderId(), value);
  // Stored before OnBindDone, so the hook already sees IsBindDone as true.
  TrelkPrefs::SetInt(BindDonePrefsKey(), value ? 1 : 0);
  if (value && invoke_callback) OnBindDone();
}

void BindProvider::RequestBind(BindResultCallback bind_callback) {
  mBindResultCallback = std::move(bind_callback);
  InvokeBindResultCallback(IsBindDone() ? "ok" : "notInitialized");
}

void BindProvider::OnAuthResetResponse(const std::string& error_code, const TrelkObjectPtr& response_data) {
  // Recorded before the base call, whose failure callback may already rely on it, for instance
  // through BindAfterAuthorization. Other errors say nothing about the account and leave the value
  // alone.
  if (error_code == "noSuchAuth") AccountExists = false;
  AuthProvider::OnAuthResetResponse(error_code, response_data);
}

void BindProvider::OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data) {
  // An empty code teaches nothing. Any other code settles AccountExists, and everything but "ok"
  // also clears the bind flag, without running OnBindDone.
  if (!error_code.empty()) {
    AccountExists = error_code == "ok";
    if (!*AccountExists) SetBindDoneFlag(false, false);
  }
  AuthProvider::OnAuthLoginResponse(error_code, data);
}

bool BindProvider::CheckAuthExists(CheckAuthExistsCallback /*callback*/) { return false; }

void BindProvider::CheckAuthExists(const std::string& user_id, CheckAuthExistsCallback callback) {
  mCheckAuthExistsCallback = std::move(callback);
  DebugLogger::Log(Tag() + "CheckAuthExists " + user_id);
  TrelkCommunicator* communicator = Communicator();
  if (!communicator) {
    DebugLogger::LogWarning(Tag() + "CheckAuthExists - no communicator");
    return;
  }
  auto data = std::make_shared<TrelkObject>();
  data->Set("ckey", TrelkConfig::ClientKey);
  data->Set("provider", ProviderId());
  data->Set("login", user_id);
  const std::int32_t user = TrelkAuthCommunicator::Of(*communicator).UserID();
  // Sent only when a user id is known; 0 means there is none, and the key is left out.
  if (user != 0) data->Set("userID", user);
  std::weak_ptr<AuthProvider> weak = weak_from_this();
  communicator->CreateRequest("auth.exists")
      ->RequestAuth(data, [weak](const std::string& error_code, const TrelkObjectPtr& response) {
        // The weak pointer has the base type because enable_shared_from_this sits on AuthProvider.
        // The downcast holds since this object is a BindProvider.
        if (auto self = std::static_pointer_cast<BindProvider>(weak.lock()))
          self->OnCheckAuthExistsResponse(error_code, response);
      });
}

void BindProvider::OnCheckAuthExistsResponse(const std::string& error_code, const TrelkObjectPtr& data) {
  if (!error_code.empty()) AccountExists = error_code == "ok";
  const bool is_me = data ? data->SafeGetValue<bool>("isSame", false) : false;
  const std::string name = data ? data->SafeGetValue<std::string>("name", "") : std::string();
  // The server's "isSame" counts as bound only while the client is logged in; otherwise this line
  // clears the flag.
  if (is_me && AccountExists == true) SetBindDoneFlag(ClientLoggedIn(), true);
  // Emptied before the call, so the callback may start another check. It runs before the bind or
  // collision step below, which therefore sees any state the callback changed.
  if (auto callback = std::exchange(mCheckAuthExistsCallback, nullptr))
    callback(Self(), AccountExists == true, is_me, name);
  // Without a learnt answer or a logged-in client there is no account to bind to or collide with.
  if (!AccountExists.has_value() || !ClientLoggedIn()) return;
  if (!*AccountExists) {
    RequestBind(nullptr);
  } else if (!is_me) {
    DebugLogger::Log(Tag() + "OnCheckAuthExistsResponse - another account found - InvokeAccountBindingCollisionEvent");
    if (TrelkCommunicator* communicator = Communicator())
      TrelkAuthCommunicator::Of(*communicator).InvokeAccountBindingCollisionEvent(Self(), name);
  }
}

void BindProvider::OnBindResponse(const std::string& error_code, const TrelkObjectPtr& /*data*/) {
  DebugLogger::Log(Tag() + "OnBindResponse - " + error_code);
  // Only success touches the state, and it does so before the callback runs, so the callback sees
  // the account as known and bound. A failed bind leaves AccountExists and the flag as they were.
  if (error_code == "ok") {
    AccountExists = true;
    SetBindDoneFlag(true, true);
  }
  InvokeBindResultCallback(error_code);
}

void BindProvider::InvokeBindResultCallback(const std::string& error_code) {
  DebugLogger::Log(Tag() + "InvokeBindResultCallback - " + error_code);
  // Taken first: the callback may start the next bind.
  if (auto callback = std::exchange(mBindResultCallback, nullptr)) callback(Self(), error_code);
}

void BindProvider::BindAfterAuthorization(bool force_all, const BindResultCallback& single_bind_callback) {
  // An empty optional does not equal false, so an account whose existence is still unknown is
  // bound only with force_all.
  if (force_all || AccountExists == false) RequestBind(single_bind_callback);
}

}  // namespace server_client
