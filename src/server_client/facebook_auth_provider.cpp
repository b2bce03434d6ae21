/*
 * Logs in and binds accounts with the social SDK's access token, and keeps the bound flag in step
 * with the outcome. Login and bind both need an SDK login; without one they answer
 * "notInitialized" and, if the social provider is not initialised, subscribe to that event. When
 * it fires, the account check may run. A successful login sets the bound flag and a logout event
 * clears it. The event handlers test a weak reference to mLifetime before they touch the object.
 */
#include "server_client/facebook_auth_provider.h"

#include "platform/sdk/social_login_sdk.h"
#include "server_client/debug_logger.h"
#include "server_client/facebook_provider.h"
#include "server_client/masked_json.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_prefs.h"

namespace server_client {

using platform::sdk::SocialLoginSdk;

FacebookAuthProvider::FacebookAuthProvider() {
  // The base's creation step, run here so that it reaches this class's
  // OnBindDone.
  if (IsBindDone()) {
    OnBindDone();
  } else if (!FacebookProvider::InstanceInitialized()) {
    WaitForSocialProvider();
  }
}

FacebookAuthProvider::~FacebookAuthProvider() { StopWaitingForSocialProvider(); }

bool FacebookAuthProvider::SdkHasLogin() {
  const auto& sdk = SocialLoginSdk::Instance();
  // Both tests are needed: callers dereference the optional token as soon as this returns true.
  return sdk.IsLoggedIn() && sdk.CurrentAccessToken().has_value();
}

void FacebookAuthProvider::WaitForSocialProvider() {
  // Dropping the earlier connection first keeps a single handler, however often failed logins and
  // binds come through here.
  StopWaitingForSocialProvider();
  std::weak_ptr<int> alive = mLifetime;
  mInitialization = FacebookProvider::InstanceInitializationComplete.Connect([this, alive] {
    if (!alive.expired()) OnFacebookProviderInitializationComplete();
  });
}

void FacebookAuthProvider::StopWaitingForSocialProvider() {
  mInitialization.Disconnect();
}

void FacebookAuthProvider::RequestAuth(AuthResultCallback callback, bool reset_auth) {
  mAuthResultCallback = std::move(callback);
  if (!SdkHasLogin()) {
    // Waiting does not retry this login. The callback fails right away and the later event only
    // runs the account check, so the caller has to ask again.
    if (!FacebookProvider::InstanceInitialized()) WaitForSocialProvider();
    InvokeAuthFailCallback("notInitialized");
    return;
  }
  const auto& token = *SocialLoginSdk::Instance().CurrentAccessToken();
  RequestLogin(ProviderId(), token.UserId, token.TokenString, reset_auth);
}

void FacebookAuthProvider::OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data) {
  BindProvider::OnAuthLoginResponse(error_code, data);
  if (error_code != "ok") {
    InvokeAuthFailCallback(error_code);
    return;
  }
  const std::int32_t id = data ? data->SafeGetValue<std::int32_t>("id", 0) : 0;
  // A login through the social account proves that it is bound.
  SetBindDoneFlag(true, true);
  // Called last, once the bound flag has been set, so that code run by the callback does not come
  // ahead of it.
  InvokeAuthSuccessCallback(id);
}

void FacebookAuthProvider::OnFacebookProviderInitializationComplete() {
  DebugLogger::Log("[FacebookAuthProvider] OnFacebookProviderInitializationComplete");
  // The subscription serves one event only; a later failed request can set up a new one.
  StopWaitingForSocialProvider();
  // AccountExists without a value means no answer is known yet; a known true or false is not asked
  // for again.
  if (ClientLoggedIn() && !AccountExists.has_value()) CheckAuthExists(CheckAuthExistsCallback());
}

// On false the callback is dropped without being called, so the caller must handle that case from
// the return value.
bool FacebookAuthProvider::CheckAuthExists(CheckAuthExistsCallback callback) {
  if (!SdkHasLogin()) return false;
  CheckAuthExists(GetUserId(), std::move(callback));
  return true;
}

std::string FacebookAuthProvider::GetUserId() const {
  return SdkHasLogin() ? SocialLoginSdk::Instance().CurrentAccessToken()->UserId : std::string();
}

void FacebookAuthProvider::RequestBind(BindResultCallback bind_callback) {
  DebugLogger::Log("[FacebookAuthProvider] RequestBind");
  mBindResultCallback = std::move(bind_callback);
  if (IsBindDone()) {
    InvokeBindResultCallback("ok");
    return;
  }
  const std::string uid = TrelkPrefs::GetString(TrelkPrefs::AUTH_UID);
  const std::string key = TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY);
  TrelkCommunicator* communicator = Communicator();
  // The request needs the stored pair, an SDK token and a communicator; if one is missing, control
  // falls through to "notInitialized" at the end.
  if (!uid.empty() && !key.empty() && SdkHasLogin() && communicator) {
    const auto& token = *SocialLoginSdk::Instance().CurrentAccessToken();
    auto data = std::make_shared<TrelkObject>();
    data->Set("ckey", TrelkConfig::ClientKey);
    data->Set("provider", ProviderId());
    data->Set("login", token.UserId);
    data->Set("auth", token.TokenString);
    data->Set("loginInt", uid);
    data->Set("authInt", key);
    // The map holds the access token and the stored key, hence the masked form in the log.
    DebugLogger::Log("[FacebookAuthProvider] send user.bind " + MaskedJSONString(*data));
    // A pending request does not keep the provider alive; if it is gone when the answer comes, the
    // answer is dropped.
    std::weak_ptr<AuthProvider> weak = weak_from_this();
    communicator->CreateRequest("auth.bind")
        ->RequestAuth(data, [weak](const std::string& error_code, const TrelkObjectPtr& response) {
          if (auto self = std::static_pointer_cast<BindProvider>(weak.lock())) self->OnBindResponse(error_code, response);
        });
    return;
  }
  if (!FacebookProvider::InstanceInitialized()) WaitForSocialProvider();
  InvokeBindResultCallback("notInitialized");
}

void FacebookAuthProvider::OnBindDone() {
  // A bind done again replaces the handler, so logins never pile them up.
  std::weak_ptr<int> alive = mLifetime;
  // Instance() creates the social provider if there is none, and its constructor registers for SDK
  // logouts, so a bound account hears of them even before Init has run.
  mLoggedOut = FacebookProvider::Instance().LoggedOut.Connect([this, alive] {
    if (!alive.expired()) SetBindDoneFlag(false, true);
  });
}

}  // namespace server_client
