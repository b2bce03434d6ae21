#pragma once

#include <string>
#include <string_view>

namespace server_client {

// The client library's own settings. They go straight to the engine's
// settings store (not through the game's mode-prefixed store), so they are
// the same in test and live mode. The server-issued password lives in the
// protected credential storage instead, under the same key; a password that
// an older install left in the plain store is moved over on first read.
// Every write is saved at once: a stored pair that is half lost to a crash
// would make the next start register a new account.
// Main thread only.
class TrelkPrefs {
 public:
  static constexpr const char* PREFIX = "com.velkor.trelk.";
  static inline const std::string AUTH_UID = std::string(PREFIX) + "AuthUID";
  static inline const std::string AUTH_KEY = std::string(PREFIX) + "AuthKey";
  static inline const std::string LOGIN_USER_ID = std::string(PREFIX) + "LoginUserID";
  // Followed by the bind provider's id.
  static inline const std::string AUTH_BIND_DONE = std::string(PREFIX) + "AuthBinded_";

  static std::string GetString(std::string_view key, std::string_view default_value = "");
  // False when the value could not be stored.
  static bool SetString(std::string_view key, std::string_view value);
  static int GetInt(std::string_view key, int default_value = 0);
  static bool SetInt(std::string_view key, int value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);

  // Both halves of the login/password pair are present.
  static bool HasStoredPair();
  // Stores a new login/password pair. A stored half that the new pair would
  // replace is copied aside first (the settings, or the credentials, into a
  // new file beside their own) and the copy logged: when the other half was
  // lost, the old pair can still be put back by hand. When a copy cannot be
  // made, nothing is stored and false is returned.
  static bool StorePair(std::string_view login, std::string_view password);

 private:
  static bool IsProtected(std::string_view key) { return key == AUTH_KEY; }
  static std::string ReadProtected(std::string_view key);
};

}  // namespace server_client
