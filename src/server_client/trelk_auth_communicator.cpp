/*
 * Runs a login as a chain of asynchronous attempts. Authorize picks a current provider and asks it
 * to authenticate; OnCurrentProviderAuthResult then finishes the run, moves on to the next listed
 * provider or falls back to RequestRegister, whose answer logs in through a default provider and
 * returns to the same result handler. The current provider is a single static slot that both
 * outcomes clear, so the next Authorize chooses afresh. Asynchronous callbacks hold the
 * communicator weakly and do nothing once it is gone.
 */
#include "server_client/trelk_auth_communicator.h"

#include <algorithm>
#include <charconv>

#include "platform/engine/engine.h"
#include "server_client/debug_logger.h"
#include "server_client/default_auth_provider.h"
#include "server_client/trelk_analytics.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"
#include "server_client/trelk_prefs.h"

namespace server_client {
namespace {

constexpr const char* kTag = "[TrelkAuthCommunicator] ";

// Held as one value so that ResetProviders can restore all of it with a single assignment.
struct ProcessState {
  // No value until the first provider is added.
  std::optional<std::vector<std::shared_ptr<AuthProvider>>> providers;
  std::shared_ptr<AuthProvider> current;
  bool rebindAllProviders = false;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

// Pairs a communicator with its login helper. The communicator is held weakly, so an entry never
// prolongs its life; the helper is held strongly, and this is its lasting owner.
struct Attached {
  platform::engine::WeakRef<TrelkCommunicator> communicator;
  std::shared_ptr<TrelkAuthCommunicator> auth;
};

std::vector<Attached>& Registry() {
  static std::vector<Attached> registry;
  return registry;
}

// A null provider makes the cast yield null and so counts as not default.
bool IsDefault(const std::shared_ptr<AuthProvider>& provider) {
  return dynamic_cast<DefaultAuthProvider*>(provider.get()) != nullptr;
}

void DisposeCurrentCallbacks() {
  if (State().current) State().current->DisposeCallbacks();
}

}  // namespace

TrelkAuthCommunicator::TrelkAuthCommunicator(TrelkCommunicator* communicator) : mCommunicator(communicator) {}

// Entries of dead communicators are swept out on each call, so a returned reference must not be
// kept beyond the life of its communicator.
TrelkAuthCommunicator& TrelkAuthCommunicator::Of(TrelkCommunicator& communicator) {
  auto& registry = Registry();
  std::erase_if(registry, [](const Attached& a) { return !a.communicator.IsAlive(); });
  for (const Attached& a : registry)
    if (a.communicator.Get() == &communicator) return *a.auth;
  // Shared ownership is required: the request callbacks use weak_from_this, which gives an empty
  // pointer for an object no shared_ptr owns.
  auto auth = std::make_shared<TrelkAuthCommunicator>(&communicator);
  // The communicator keeps this handler, so a strong capture would tie the helper's life to the
  // handler instead of the registry entry.
  std::weak_ptr<TrelkAuthCommunicator> weak = auth;
  communicator.SetAuthorizer([weak](TrelkCommunicator::AuthResultHandler on_result) {
    auto self = weak.lock();
    if (!self) return;
    self->Authorize([on_result](const std::string& code, std::int32_t user_id) {
      if (on_result) on_result(code, user_id);
    });
  });
  registry.push_back({platform::engine::WeakRef<TrelkCommunicator>(&communicator), auth});
  return *auth;
}

TrelkAuthCommunicator* TrelkAuthCommunicator::Current() {
  TrelkCommunicator* communicator = TrelkCommunicator::Instance();
  return communicator ? &Of(*communicator) : nullptr;
}

// Provider list ------------------------------------------------------------

void TrelkAuthCommunicator::AppendProvider(std::shared_ptr<AuthProvider> provider) {
  auto& providers = State().providers;
  if (!providers) providers.emplace();
  providers->push_back(std::move(provider));
}

const std::vector<std::shared_ptr<AuthProvider>>* TrelkAuthCommunicator::AuthProviders() {
  return State().providers ? &*State().providers : nullptr;
}

// Ids need not be unique in the list; the earliest entry wins.
std::shared_ptr<AuthProvider> TrelkAuthCommunicator::GetAuthProvider(const std::string& provider_id) {
  if (const auto* list = AuthProviders())
    for (const auto& provider : *list)
      if (provider->ProviderId() == provider_id) return provider;
  return nullptr;
}

std::shared_ptr<AuthProvider> TrelkAuthCommunicator::CurrentProvider() { return State().current; }

// Compares by pointer, not by provider id. The result is -1 for null, for a missing list and for
// an unlisted provider.
int TrelkAuthCommunicator::IndexOf(const std::shared_ptr<AuthProvider>& provider) {
  const auto* list = AuthProviders();
  if (!list || !provider) return -1;
  auto it = std::find(list->begin(), list->end(), provider);
  return it == list->end() ? -1 : static_cast<int>(it - list->begin());
}

void TrelkAuthCommunicator::ResetProviders() {
  State() = ProcessState{};
}

// Provider switching -------------------------------------------------------

void TrelkAuthCommunicator::SwitchToNextAuthProvider(bool create_default) {
  std::shared_ptr<AuthProvider> previous = std::move(State().current);
  State().current = nullptr;
  const auto* list = AuthProviders();
  if (list && !list->empty()) {
    // An unlisted provider (a default one) has index -1: the next is the first listed.
    int next = previous ? IndexOf(previous) + 1 : 0;
    if (next >= 0 && next < static_cast<int>(list->size())) State().current = (*list)[static_cast<std::size_t>(next)];
  }
  if (!State().current && create_default) State().current = std::make_shared<DefaultAuthProvider>();
}

void TrelkAuthCommunicator::SwitchToDefaultAuthProvider() {
  // An existing default provider is kept together with its callbacks, so a request it has under
  // way is not disturbed.
  if (IsDefault(State().current)) return;
  DisposeCurrentCallbacks();
  State().current = std::make_shared<DefaultAuthProvider>();
}

void TrelkAuthCommunicator::SwitchToDefaultProvider() { SwitchToDefaultAuthProvider(); }

// Only a listed instance can become current here. The result tells whether the wanted provider is
// current afterwards; null clears the slot and still returns false.
bool TrelkAuthCommunicator::SetCurrentProvider(const std::shared_ptr<AuthProvider>& provider) {
  DebugLogger::Log(std::string(kTag) + "SetCurrentProvider - " + (provider ? provider->ProviderId() : "null"));
  auto& current = State().current;
  if (!provider) {
    DisposeCurrentCallbacks();
    current = nullptr;
    return false;
  }
  // A matching id is enough: the instance already in place stays and its callbacks are not
  // disposed.
  if (current && (current == provider || current->ProviderId() == provider->ProviderId())) return true;
  if (!AuthProviders()) return false;
  // An unlisted object is swapped for the listed one with the same id, so that IndexOf can later
  // find the place to continue from.
  std::shared_ptr<AuthProvider> listed = IndexOf(provider) >= 0 ? provider : GetAuthProvider(provider->ProviderId());
  if (!listed) return false;
  DisposeCurrentCallbacks();
  current = listed;
  return true;
}

// Stored keys go first, so the hooks and the next Authorize already see the cleared state. An
// unlisted provider leaves the current one as it was, as SetCurrentProvider refuses it.
void TrelkAuthCommunicator::ClearAuthDataAndSetCurrentProvider(const std::shared_ptr<AuthProvider>& provider) {
  TrelkPrefs::DeleteKey(TrelkPrefs::LOGIN_USER_ID);
  TrelkPrefs::DeleteKey(TrelkPrefs::AUTH_UID);
  TrelkPrefs::DeleteKey(TrelkPrefs::AUTH_KEY);
  if (const auto* list = AuthProviders()) {
    auto providers = *list;  // a hook may add providers
    for (const auto& listed : providers) listed->OnAuthDataCleared();
  }
  SetCurrentProvider(provider);
}

void TrelkAuthCommunicator::RebindAllProvidersAfterAuthorization() { State().rebindAllProviders = true; }

bool TrelkAuthCommunicator::RebindAllProviders() { return State().rebindAllProviders; }

void TrelkAuthCommunicator::BindAllProviders(bool force_all, const BindResultCallback& single_bind_callback) {
  const auto* list = AuthProviders();
  if (!list) return;
  // Iterates over a copy because a provider's bind code may add to the list, which would
  // invalidate the iterators.
  auto providers = *list;
  for (const auto& provider : providers) provider->BindAfterAuthorization(force_all, single_bind_callback);
}

// Authorisation ------------------------------------------------------------

void TrelkAuthCommunicator::Authorize(AuthResultCallback callback) {
  if (!State().current) {
    if (TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY).empty()) {
      SwitchToNextAuthProvider(true);
    } else {
      SwitchToDefaultAuthProvider();
    }
  }
  AuthorizeWithCurrentProvider(std::move(callback));
}

void TrelkAuthCommunicator::AuthorizeWithCurrentProvider(AuthResultCallback callback) {
  // Clears what the previous run left behind; an old stored-pair failure would otherwise be
  // reported as the result of this run.
  mJustRegistered = false;
  mStoredPairFailure.reset();
  mAuthResultCallback = std::move(callback);
  if (!State().current) {
    InvokeAuthFailCallback("notInitialized");
    return;
  }
  CurrentProviderRequestAuth();
}

TrelkAuthCommunicator::AuthResultCallback TrelkAuthCommunicator::CurrentProviderCallback() {
  std::weak_ptr<TrelkAuthCommunicator> weak = weak_from_this();
  return [weak](const std::string& code, std::int32_t user_id) {
    if (auto self = weak.lock()) self->OnCurrentProviderAuthResult(code, user_id);
  };
}

void TrelkAuthCommunicator::CurrentProviderRequestAuth() {
  // The local reference keeps the provider alive through the call even if its result comes back at
  // once and clears the current slot.
  std::shared_ptr<AuthProvider> provider = State().current;
  if (!provider) return;
  // The default provider gets true only when no key is stored; other providers get true in each
  // case.
  bool resetAuth = IsDefault(provider) ? TrelkPrefs::GetString(TrelkPrefs::AUTH_KEY).empty() : true;
  provider->RequestAuth(CurrentProviderCallback(), resetAuth);
}

void TrelkAuthCommunicator::OnCurrentProviderAuthResult(const std::string& error_code, std::int32_t user_id) {
  std::shared_ptr<AuthProvider> provider = State().current;
  // A non-zero id alone decides success; the error code is not looked at.
  if (user_id != 0) {
    SetUserID(user_id);
    InvokeAuthSuccessCallback(user_id);
    DisposeCurrentCallbacks();
    State().current = nullptr;
    // The flag serves one login: it is read for this binding and lowered afterwards. A failed
    // attempt lowers it too.
    bool forceAll = State().rebindAllProviders;
    BindAllProviders(forceAll, nullptr);
    State().rebindAllProviders = false;
    return;
  }

  DebugLogger::Log(std::string(kTag) + "OnCurrentProviderAuthFail (" + (provider ? provider->ProviderId() : "null") +
                   ") error_code: " + error_code);
  State().rebindAllProviders = false;
  // The stored pair was tried and refused while it stays stored (the
  // server did not say the account is gone).
  if (IsDefault(provider) && error_code != "notInitialized" && error_code != "noSuchUser" && !mStoredPairFailure)
    mStoredPairFailure = error_code;

  const auto* list = AuthProviders();
  // An unlisted default provider has index -1, so with two listed providers 0 < 2 starts the trial
  // at the first. After the second one 2 < 2 is false and the run ends below.
  if (list && IndexOf(provider) + 1 < static_cast<int>(list->size())) {
    DisposeCurrentCallbacks();
    SwitchToNextAuthProvider(true);
    CurrentProviderRequestAuth();
    return;
  }
  const bool noAccountKnown = error_code == "notInitialized" || error_code == "noSuchUser" || error_code == "noSuchAuth";
  if (noAccountKnown && !TrelkPrefs::HasStoredPair()) {
    RequestRegister();
    return;
  }
  if (noAccountKnown) {
    DebugLogger::Log(std::string(kTag) + "A stored account is kept; no new account is registered");
  }
  // The refusal of the stored pair outranks later codes. If the pair failed with "timeout" and a
  // listed provider then with "noSuchAuth", the caller gets "timeout".
  InvokeAuthFailCallback(mStoredPairFailure.value_or(error_code));
}

void TrelkAuthCommunicator::RequestRegister() {
  TrelkCommunicator* communicator = mCommunicator.Get();
  if (!communicator) {
    InvokeAuthFailCallback("notReady");
    return;
  }
  std::weak_ptr<TrelkAuthCommunicator> weak = weak_from_this();
  communicator->CreateRequest("auth.register")
      ->RequestAuth(nullptr, [weak](const std::string& error_code, const TrelkObjectPtr& data) {
        if (auto self = weak.lock()) self->OnRegisterResponse(error_code, data);
      });
}

void TrelkAuthCommunicator::OnRegisterResponse(const std::string& answer_code, const TrelkObjectPtr& data) {
  std::int32_t id = 0;
  std::string error_code = answer_code;
  // Missing data yields empty strings, which the check below turns into a failure.
  const std::string uid = data ? data->SafeGetValue<std::string>("uid", "") : std::string();
  const std::string password = data ? data->SafeGetValue<std::string>("password", "") : std::string();
  if (error_code == "ok" && (uid.empty() || password.empty())) {
    // Storing an empty pair would register again at once, and again.
    DebugLogger::LogError(std::string(kTag) + "RequestRegister - the answer carries no login or password");
    error_code = "invalidData";
  }
  if (error_code == "ok") {
    mJustRegistered = true;
    if (!TrelkPrefs::StorePair(uid, password))
      DebugLogger::LogError(std::string(kTag) + "RequestRegister - the new account serves this run only");
    // data cannot be null here: without it uid would be empty and the code would no longer be
    // "ok".
    id = data->SafeGetValue<std::int32_t>("id", 0);
    Trelk::Analytics::SetUserId(std::to_string(id));
    Trelk::Analytics::TrackEvent(Trelk::Analytics::EVENT_ACCOUNT_REGISTERED, "user_id", id);
    // The provider that failed last may still be current, so a default one has to take its place
    // before the cast below can succeed.
    SwitchToDefaultAuthProvider();
    // The pair in hand, not the stored one: a pair that could not be stored
    // must not send the login straight back to registering.
    if (auto provider = std::dynamic_pointer_cast<DefaultAuthProvider>(State().current))
      provider->RequestAuthWith(CurrentProviderCallback(), uid, password);
    BindAllProviders(false, nullptr);
  } else {
    Trelk::Analytics::TrackEvent(Trelk::Analytics::EVENT_ACCOUNT_REGISTERATION_FAILED, "error_code", error_code);
    InvokeAuthFailCallback(error_code);
  }
  // Raised for both outcomes; after a failure id is still 0.
  RaiseRegisterResponse(error_code, id);
}

void TrelkAuthCommunicator::RaiseRegisterResponse(const std::string& error_code, std::int32_t user_id) {
  AccountRegisterResponse.Raise(
      [](std::exception_ptr e) {
        DebugLogger::LogError(std::string(kTag) + "AccountRegisterResponse handler failed: " + ErrorMessage(e));
      },
      error_code, user_id);
}

void TrelkAuthCommunicator::InvokeAuthSuccessCallback(std::int32_t user_id) {
  // The callback is taken out of the member before it is called, so it fires once and may itself
  // start a new authorisation whose callback is not overwritten.
  AuthResultCallback callback = std::move(mAuthResultCallback);
  mAuthResultCallback = nullptr;
  if (callback) callback("ok", user_id);
}

void TrelkAuthCommunicator::InvokeAuthFailCallback(const std::string& error_code) {
  AuthResultCallback callback = std::move(mAuthResultCallback);
  mAuthResultCallback = nullptr;
  // The current provider is released before the callback runs, so a retry from inside the callback
  // chooses a provider anew.
  DisposeCurrentCallbacks();
  State().current = nullptr;
  if (callback) callback(error_code, 0);
}

void TrelkAuthCommunicator::InvokeAccountBindingCollisionEvent(const std::shared_ptr<BindProvider>& provider,
                                                               const std::string& user_name) {
  AccountBindingCollision.Raise(
      [](std::exception_ptr e) {
        DebugLogger::LogError(std::string(kTag) + "AccountBindingCollision handler failed: " + ErrorMessage(e));
      },
      provider, user_name);
}

// User id ------------------------------------------------------------------

std::int32_t TrelkAuthCommunicator::UserID() {
  // Only a positive id counts as cached; with 0 the stored value is read again on each call.
  if (mUserID > 0) return mUserID;
  std::string stored = TrelkPrefs::GetString(TrelkPrefs::LOGIN_USER_ID, "0");
  std::int32_t value = 0;
  auto [ptr, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
  // The whole text must be a number that fits: "42" gives 42, while "42x" stops early and an
  // overflowing value reports an error, and both give 0.
  if (ec != std::errc() || ptr != stored.data() + stored.size()) value = 0;
  mUserID = value;
  if (mUserID != 0) Trelk::Analytics::SetUserId(std::to_string(mUserID));
  return mUserID;
}

// Memory, stored preference and analytics are updated together so that they agree on the user; a
// later run reads the stored one through UserID.
void TrelkAuthCommunicator::SetUserID(std::int32_t value) {
  mUserID = value;
  TrelkPrefs::SetString(TrelkPrefs::LOGIN_USER_ID, std::to_string(value));
  Trelk::Analytics::SetUserId(std::to_string(value));
}

}  // namespace server_client
