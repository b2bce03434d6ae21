/*
 * Takes the social SDK from initialisation through login to the player's profile, then answers
 * whoever called Init. OnInitComplete asks for the profile at once if the player is logged in, or
 * logs in first; the profile answer or a failure ends the run. The two callbacks are held as a
 * pair and taken out before either is called, so an Init is answered at most once. Each
 * asynchronous step of this chain compares its captured serial with mInitSerial, which makes
 * answers to an older Init void.
 */
#include "server_client/facebook_provider.h"

#include <stdexcept>
#include <utility>

#include "platform/sdk/social_login_sdk.h"
#include "server_client/debug_logger.h"

namespace server_client {

using platform::sdk::SocialLoginSdk;

namespace {

// Exceptions stop here and are logged, so a throwing callback cannot prevent the events that its
// caller dispatches afterwards.
void SafeCall(const SocialProvider::Action& action, const char* what) {
  if (!action) return;
  try {
    action();
  } catch (const std::exception& e) {
    DebugLogger::LogError(std::string("[FacebookProvider] ") + what + " failed: " + e.what());
  } catch (...) {
    DebugLogger::LogError(std::string("[FacebookProvider] ") + what + " failed");
  }
}

}  // namespace

FacebookProvider& FacebookProvider::Instance() {
  if (!sInstance) sInstance = std::make_unique<FacebookProvider>();
  return *sInstance;
}

// Unlike Instance(), this does not create the provider, so asking has no side effect.
bool FacebookProvider::InstanceInitialized() { return sInstance && sInstance->Initialized(); }

void FacebookProvider::DestroyInstance() { sInstance.reset(); }

FacebookProvider::FacebookProvider() {
  // The listener captures a bare this with no lifetime test, so the destructor must remove it by
  // the id kept here.
  mLogoutListener = SocialLoginSdk::Instance().AddLogOutListener([this] { OnSdkLoggedOut(); });
}

FacebookProvider::~FacebookProvider() { SocialLoginSdk::Instance().RemoveLogOutListener(mLogoutListener); }

void FacebookProvider::Init(Action callback, Action fail_callback) {
  // A newer Init overwrites a pair still waiting, and the raised serial then discards the older
  // answers.
  mInitializationCompleteCallback = std::move(callback);
  mInitializationFailedCallback = std::move(fail_callback);
  const std::uint64_t serial = ++mInitSerial;
  auto& sdk = SocialLoginSdk::Instance();
  if (sdk.IsInitialized()) {
    OnInitComplete();
    return;
  }
  std::weak_ptr<int> alive = mLifetime;
  sdk.Init([this, alive, serial] {
    // Expiry is tested first because mInitSerial is itself a member and must not be read after
    // destruction.
    if (!alive.expired() && serial == mInitSerial) OnInitComplete();
  });
}

void FacebookProvider::OnInitComplete() {
  auto& sdk = SocialLoginSdk::Instance();
  const bool loggedIn = sdk.IsLoggedIn();
  DebugLogger::Log(std::string("[FacebookProvider] SDK initialized, logged in: ") + (loggedIn ? "True" : "False"));
  if (loggedIn) {
    RequestProfile(false);
    return;
  }
  std::weak_ptr<int> alive = mLifetime;
  const std::uint64_t serial = mInitSerial;
  sdk.LogInWithReadPermissions(SUPPORTED_READ_PERMISSIONS,
                               [this, alive, serial](const SocialLoginSdk::LoginResult& result) {
                                 if (alive.expired() || serial != mInitSerial) return;
                                 OnLoginResult(result.Error, result.Cancelled);
                               });
}

void FacebookProvider::OnLoginResult(const std::string& error, bool cancelled) {
  auto& sdk = SocialLoginSdk::Instance();
  // An error text fails the login even if the SDK says the player is logged in. The cancelled flag
  // only picks the reason: with no error text and no login it gives "cancelled" rather than "not
  // logged in".
  if (!sdk.IsLoggedIn() || !error.empty()) {
    const std::string reason = !error.empty() ? error : (cancelled ? "cancelled" : "not logged in");
    DebugLogger::Log("[FacebookProvider] Login failed. Error: " + reason);
    CallInitializationFailedCallback(reason);
    return;
  }
  if (sdk.CurrentAccessToken()) {
    RequestProfile(true);
  } else {
    // Without a token there is no profile to read: the caller must not wait.
    DebugLogger::Log("[FacebookProvider] Login failed. Error: no access token");
    CallInitializationFailedCallback("no access token");
  }
  // Requested even when the token is missing. The link plays no part in answering Init, so its
  // answer is checked for lifetime but not for the serial.
  RequestAppLink();
}

void FacebookProvider::RequestProfile(bool after_login) {
  std::weak_ptr<int> alive = mLifetime;
  const std::uint64_t serial = mInitSerial;
  SocialLoginSdk::Instance().API(
      "me", SocialLoginSdk::HttpMethod::GET,
      [this, alive, serial, after_login](const SocialLoginSdk::GraphResult& result) {
        if (alive.expired() || serial != mInitSerial) return;
        OnProfileResponse(result.Error, result.RawResult, after_login);
      },
      {{"fields", PROFILE_FIELDS}});
}

void FacebookProvider::OnProfileResponse(const std::string& error, const std::string& raw, bool after_login) {
  if (!error.empty()) {
    DebugLogger::Log("[FacebookProvider] response error: " + error);
    CallInitializationFailedCallback(error);
    return;
  }
  std::shared_ptr<FacebookUserProfile> profile;
  try {
    // Parsing can throw, and an empty answer does; both end as a failed initialisation instead of
    // escaping into the SDK's callback.
    profile = PrepareProfile(raw);
  } catch (const std::exception& e) {
    DebugLogger::Log(std::string("[FacebookProvider] response error: ") + e.what());
    CallInitializationFailedCallback(e.what());
    return;
  }
  // Stored before any callback or event, so that handlers find the new profile in place.
  mPlayerProfile = profile;
  // A fresh login announces itself every time, as does the first success after construction or
  // logout. A repeated Init with the player still logged in has after_login false and mInitialized
  // true, and takes the quiet branch.
  if (after_login || !mInitialized) {
    mInitialized = true;
    CallInitializationCompleteCallback();
  } else {
    // Initialised before: no events again, but this Init's caller is answered.
    auto callback = std::exchange(mInitializationCompleteCallback, nullptr);
    mInitializationFailedCallback = nullptr;
    SafeCall(callback, "The initialization callback");
  }
}

void FacebookProvider::RequestAppLink() {
  std::weak_ptr<int> alive = mLifetime;
  SocialLoginSdk::Instance().GetAppLink([this, alive](const SocialLoginSdk::AppLinkResult& result) {
    // An empty answer leaves the link found earlier as it was.
    if (alive.expired() || result.Url.empty()) return;
    std::string link = result.Url;
    const auto query = link.find('?');
    // Cuts from the first '?': "app/x?y=1" becomes "app/x". A '?' at position 0 is left alone,
    // since cutting there would leave nothing.
    if (query != std::string::npos && query != 0) link.erase(query);
    mAppLink = std::move(link);
  });
}

void FacebookProvider::CallInitializationCompleteCallback() {
  // Both slots are emptied before the call, so a callback that starts another Init can store its
  // own pair without having it wiped here. The caller is answered first, then the instance's event
  // goes out, then the static one.
  auto callback = std::exchange(mInitializationCompleteCallback, nullptr);
  mInitializationFailedCallback = nullptr;
  SafeCall(callback, "The initialization callback");
  DispatchEventInitializationComplete();
  InstanceInitializationComplete.Raise(&LogHandlerError);
}

void FacebookProvider::CallInitializationFailedCallback(const std::string& /*reason*/) {
  // Taken out before the call for the same reason as on success: the callback may start a new
  // Init.
  auto fail = std::exchange(mInitializationFailedCallback, nullptr);
  mInitializationCompleteCallback = nullptr;
  SafeCall(fail, "The initialization failure callback");
  DispatchEventInitializationFailed();
}

void FacebookProvider::OnSdkLoggedOut() {
  // State is cleared before the event, so LoggedOut handlers already see an uninitialised provider
  // without a profile.
  mInitialized = false;
  mPlayerProfile.reset();
  LoggedOut.Raise(&LogHandlerError);
}

std::shared_ptr<FacebookUserProfile> FacebookProvider::PrepareProfile(const std::string& json) {
  TrelkObjectPtr data = TrelkObject::FromJSONString(json);
  if (!data) throw std::runtime_error("the profile answer is empty");
  return PrepareProfile(*data);
}

std::shared_ptr<FacebookUserProfile> FacebookProvider::PrepareProfile(const TrelkObject& data) {
  // "uid" wins when both keys are present; with neither, the id is empty.
  const std::string id = data.ContainsKey("uid") ? data.SafeGetString("uid") : data.SafeGetString("id", "");
  auto profile = std::make_shared<FacebookUserProfile>(id, "FB");
  profile->FirstName = data.SafeGetString("first_name", "");
  profile->LastName = data.SafeGetString("last_name", "");
  const std::string graph = SocialLoginSdk::Instance().GraphEndpoint();
  // No separator is put between endpoint and id, so the endpoint text has to bring its own
  // trailing slash.
  profile->PhotoSmallURL = graph + id + "/picture/?width=50&height=50";
  profile->PhotoMediumURL = graph + id + "/picture/?width=100&height=100";
  AddProfileToCache(profile);
  DebugLogger::Log("[FacebookProvider] PrepareProfile " + profile->ToJSONString(true));
  return profile;
}

}  // namespace server_client
