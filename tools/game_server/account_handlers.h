#pragma once

// Registration, login and the social-account messages ("auth.register",
// "user.login", "auth.reset", "auth.exists", "auth.bind"). Wrong passwords
// slow their answers down instead of locking anyone out.

#include <cstdint>
#include <map>
#include <string>

#include "account_store.h"
#include "economy.h"
#include "game_variables.h"
#include "request.h"
#include "server_settings.h"

namespace game_server {

class AccountHandlers {
 public:
  AccountHandlers(const ServerSettings& settings, AccountStore& store, const GameVariables& vars, Economy& economy);
  void Register(Dispatch& dispatch);

 private:
  std::string Register(Request& r);
  std::string Login(Request& r);
  std::string AuthReset(Request& r);
  std::string AuthExists(Request& r);
  std::string AuthBind(Request& r);

  std::int64_t NewAccount(std::int64_t now);
  bool CredentialMatches(std::int64_t account, const std::string& password);
  // The window as of `now`, started anew once it has run out.
  FailureWindow& Current(FailureWindow& w, std::int64_t now) const;
  // Holds the answer by the failures counted so far and checks the password;
  // a wrong one is counted in every window that applies.
  bool CheckPassword(Request& r, std::int64_t account, const std::string& password);
  // A login that names no account, counted like a wrong password.
  std::string UnknownLoginFailed(Request& r, const std::string& login);
  void HoldFor(Request& r, int failures);

  const ServerSettings& settings_;
  AccountStore& store_;
  const GameVariables& vars_;
  Economy& economy_;
  std::string connectionPrefix_;
  // Wrong passwords by account and by login that names no account.
  std::map<std::int64_t, FailureWindow> failedLogins_;
  std::map<std::string, FailureWindow, std::less<>> failedUnknownLogins_;
  // Registrations by source address.
  std::map<std::string, FailureWindow, std::less<>> registrationsByAddress_;
};

}  // namespace game_server
