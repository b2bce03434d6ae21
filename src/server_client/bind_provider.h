#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server_client/auth_provider.h"
#include "server_client/trelk_object.h"

namespace server_client {

// A login provider that also attaches a social-network account to the
// server account ("auth.bind"), remembers per provider whether that is done
// (a flag in the library's settings), learns whether the social account is
// known to the server ("auth.exists") and raises the auth communicator's
// collision event when it belongs to another account. Main thread only.
class BindProvider : public AuthProvider {
 public:
  // (provider, the social account is known, it is bound to this user, the
  // name of the account it belongs to)
  using CheckAuthExistsCallback = std::function<void(const std::shared_ptr<BindProvider>& provider, bool exists,
                                                     bool is_me, const std::string& user_name)>;

  // No value: not learnt yet; true: the server knows the social account.
  std::optional<bool> AccountExists;

  BindProvider() = default;

  // "com.velkor.trelk.AuthBinded_" + the provider id.
  std::string BindDonePrefsKey() const;
  bool IsBindDone() const;
  void SetIsBindDone(bool value) { SetBindDoneFlag(value, true); }

  void DisposeCallbacks() override;
  void OnAuthResetResponse(const std::string& error_code, const TrelkObjectPtr& response_data) override;
  void OnAuthLoginResponse(const std::string& error_code, const TrelkObjectPtr& data) override;

  // The base answers "ok" when bound and "notInitialized" otherwise.
  virtual void RequestBind(BindResultCallback bind_callback);
  // The social user id; "" in the base.
  virtual std::string GetUserId() const { return ""; }
  // False when there is nothing to check with (the base never checks).
  virtual bool CheckAuthExists(CheckAuthExistsCallback callback);
  virtual void CheckAuthExists(const std::string& user_id, CheckAuthExistsCallback callback);
  virtual void OnBindResponse(const std::string& error_code, const TrelkObjectPtr& data);
  virtual void InvokeBindResultCallback(const std::string& error_code);
  virtual void OnBindDone() {}

  // Stores the flag when it changes; setting it with `invoke_callback` runs
  // OnBindDone.
  void SetBindDoneFlag(bool value, bool invoke_callback);
  void OnCheckAuthExistsResponse(const std::string& error_code, const TrelkObjectPtr& data);

  void BindAfterAuthorization(bool force_all, const BindResultCallback& single_bind_callback) override;
  void OnAuthDataCleared() override { SetBindDoneFlag(false, true); }

 protected:
  std::shared_ptr<BindProvider> Self() { return std::static_pointer_cast<BindProvider>(shared_from_this()); }
  // The client's login state; false without a communicator or client.
  static bool ClientLoggedIn();
  std::string Tag() const { return "[BindProvider] (" + ProviderId() + ") "; }

  BindResultCallback mBindResultCallback;
  CheckAuthExistsCallback mCheckAuthExistsCallback;
  // Lets handlers on process-wide events outlive the provider safely.
  std::shared_ptr<int> mLifetime = std::make_shared<int>(0);
};

}  // namespace server_client
