#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/object.h"
#include "server_client/auth_provider.h"
#include "server_client/trelk_event.h"

namespace server_client {

class TrelkCommunicator;

// The account login of the client library. When the socket opens the
// communicator calls Authorize: the stored pair logs in ("user.login");
// without one the listed providers are tried in turn, and when none knows an
// account a new one is registered ("auth.register") and logged in at once.
// After a successful login the bind providers are asked to bind.
//
// A new account is registered only while no pair is stored (none was, or the
// server answered "noSuchUser" and it was deleted): any other failure of a
// stored pair ends the authorisation with that failure's code and keeps the
// pair, so a busy server never costs the player the account.
//
// The provider list, the current provider and the rebind flag are
// process-wide and outlive a communicator; the rest belongs to one
// communicator. Main thread only.
class TrelkAuthCommunicator : public std::enable_shared_from_this<TrelkAuthCommunicator> {
 public:
  using AuthResultCallback = AuthProvider::AuthResultCallback;

  TrelkEvent<const std::string&, std::int32_t> AccountRegisterResponse;  // (error code, user id or 0)
  TrelkEvent<const std::shared_ptr<BindProvider>&, const std::string&> AccountBindingCollision;  // (provider, name)

  // The auth communicator of `communicator`, created on first use; it then
  // runs the communicator's login whenever the socket opens.
  static TrelkAuthCommunicator& Of(TrelkCommunicator& communicator);
  // Of() the running communicator (creating that one too); nullptr without an engine.
  static TrelkAuthCommunicator* Current();

  // The listed provider of that type, else a new one appended to the list.
  template <class ProviderType>
  static std::shared_ptr<ProviderType> AddAuthProvider() {
    static_assert(std::is_base_of_v<AuthProvider, ProviderType>);
    if (auto listed = GetAuthProvider<ProviderType>()) return listed;
    auto provider = std::make_shared<ProviderType>();
    AppendProvider(provider);
    return provider;
  }
  // The first listed provider of that type, or nullptr.
  template <class ProviderType>
  static std::shared_ptr<ProviderType> GetAuthProvider() {
    if (const auto* list = AuthProviders())
      for (const auto& provider : *list)
        if (auto typed = std::dynamic_pointer_cast<ProviderType>(provider)) return typed;
    return nullptr;
  }
  // The first listed provider with that id; nullptr also before any is listed.
  static std::shared_ptr<AuthProvider> GetAuthProvider(const std::string& provider_id);
  // The listed providers in trial order; nullptr before the first is added.
  static const std::vector<std::shared_ptr<AuthProvider>>* AuthProviders();
  static std::shared_ptr<AuthProvider> CurrentProvider();

  // Logs in, registering when needed; `callback` gets ("ok", id) or (code, 0) once.
  void Authorize(AuthResultCallback callback);
  // As Authorize, with the provider that is current now.
  void AuthorizeWithCurrentProvider(AuthResultCallback callback);
  static bool SetCurrentProvider(const std::shared_ptr<AuthProvider>& provider);
  static void SwitchToDefaultProvider();
  // Forgets the stored pair, user id and bound flags and makes `provider`
  // current, so the next Authorize logs in through it.
  static void ClearAuthDataAndSetCurrentProvider(const std::shared_ptr<AuthProvider>& provider);
  // The next successful authorisation binds every bind provider.
  static void RebindAllProvidersAfterAuthorization();
  static bool RebindAllProviders();
  void BindAllProviders(bool force_all, const BindResultCallback& single_bind_callback);

  // The user id of the last login (cached; else the stored one; 0 for none).
  std::int32_t UserID();
  void SetUserID(std::int32_t value);
  bool JustRegistered() const { return mJustRegistered; }
  void SetJustRegistered(bool value) { mJustRegistered = value; }

  void InvokeAccountBindingCollisionEvent(const std::shared_ptr<BindProvider>& provider, const std::string& user_name);

  // Back to the process-start state: no list, no current provider (tests).
  static void ResetProviders();

  // Use Of(); public for make_shared.
  explicit TrelkAuthCommunicator(TrelkCommunicator* communicator);

 private:
  static void AppendProvider(std::shared_ptr<AuthProvider> provider);
  static void SwitchToNextAuthProvider(bool create_default);
  static void SwitchToDefaultAuthProvider();
  static int IndexOf(const std::shared_ptr<AuthProvider>& provider);

  void CurrentProviderRequestAuth();
  void OnCurrentProviderAuthResult(const std::string& error_code, std::int32_t user_id);
  void RequestRegister();
  void OnRegisterResponse(const std::string& answer_code, const TrelkObjectPtr& data);
  void InvokeAuthSuccessCallback(std::int32_t user_id);
  void InvokeAuthFailCallback(const std::string& error_code);
  AuthResultCallback CurrentProviderCallback();
  void RaiseRegisterResponse(const std::string& error_code, std::int32_t user_id);

  platform::engine::WeakRef<TrelkCommunicator> mCommunicator;
  std::int32_t mUserID = 0;
  bool mJustRegistered = false;
  AuthResultCallback mAuthResultCallback;
  // The code a stored pair was refused with in the running authorisation;
  // it is the result when no provider after it succeeds.
  std::optional<std::string> mStoredPairFailure;
};

}  // namespace server_client
