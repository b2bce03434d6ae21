/*
 * Routes each setting to one of two stores: the password key goes to protected credential storage,
 * while the rest goes to the engine's plain store. Password reads also look in the plain store and
 * move what they find there, so a read can write to both stores. Plain writes are saved at once,
 * and their result is the caller's result. Replacing a login pair first copies the old halves
 * aside, then writes through the same setters.
 */
#include "server_client/trelk_prefs.h"

#include <filesystem>
#include <optional>

#include "platform/engine/settings_store.h"
#include "platform/sdk/protected_credential_store.h"
#include "server_client/debug_logger.h"

namespace server_client {
namespace {

platform::engine::SettingsStore& Plain() { return platform::engine::SettingsStore::Current(); }
platform::sdk::ProtectedCredentialStore& Protected() { return platform::sdk::ProtectedCredentialStore::Current(); }

// Having no file counts as success, so SetString and SetInt do not fail just because settings live
// in memory only.
bool SavePlain() {
  if (Plain().File().empty()) return true;  // no engine: memory only
  return Plain().Save();
}

}  // namespace

// The protected value wins when both stores hold the key. If the move fails, the plain copy stays,
// the value is still returned, and the next read tries again.
std::string TrelkPrefs::ReadProtected(std::string_view key) {
  if (std::optional<std::string> value = Protected().Get(key)) {
    // A copy left behind by a move that stopped half-way.
    if (Plain().HasKey(key)) {
      Plain().DeleteKey(key);
      SavePlain();
    }
    return *value;
  }
  if (!Plain().HasKey(key)) return "";
  // Written by an older install into the plain store: move it over, and drop
  // the plain copy only once the protected one is safely written.
  std::string value = Plain().GetString(key, "");
  if (Protected().Set(key, value)) {
    Plain().DeleteKey(key);
    SavePlain();
    DebugLogger::Log("[TrelkPrefs] Moved " + std::string(key) + " into protected storage");
  } else {
    DebugLogger::LogError("[TrelkPrefs] Could not move " + std::string(key) + " into protected storage");
  }
  return value;
}

std::string TrelkPrefs::GetString(std::string_view key, std::string_view default_value) {
  if (IsProtected(key)) {
    // Checked up front because ReadProtected gives "" for a missing key, which would hide the
    // caller's default.
    if (!Protected().Has(key) && !Plain().HasKey(key)) return std::string(default_value);
    return ReadProtected(key);
  }
  return Plain().GetString(key, default_value);
}

bool TrelkPrefs::SetString(std::string_view key, std::string_view value) {
  if (IsProtected(key)) {
    // On failure the plain copy is left untouched, so an older password is still readable.
    if (!Protected().Set(key, value)) return false;
    if (Plain().HasKey(key)) {
      Plain().DeleteKey(key);
      SavePlain();
    }
    return true;
  }
  return Plain().SetString(key, value) && SavePlain();
}

int TrelkPrefs::GetInt(std::string_view key, int default_value) { return Plain().GetInt(key, default_value); }

bool TrelkPrefs::SetInt(std::string_view key, int value) { return Plain().SetInt(key, value) && SavePlain(); }

bool TrelkPrefs::HasKey(std::string_view key) {
  if (IsProtected(key)) return Protected().Has(key) || Plain().HasKey(key);
  return Plain().HasKey(key);
}

void TrelkPrefs::DeleteKey(std::string_view key) {
  // Both stores are cleared: a plain copy left here would be moved back into protected storage by
  // the next read.
  if (IsProtected(key)) Protected().Delete(key);
  if (Plain().HasKey(key)) {
    Plain().DeleteKey(key);
    SavePlain();
  }
}

// An empty half counts as missing. Reading the password may move it between stores.
bool TrelkPrefs::HasStoredPair() { return !GetString(AUTH_UID).empty() && !GetString(AUTH_KEY).empty(); }

bool TrelkPrefs::StorePair(std::string_view login, std::string_view password) {
  // What a copy is made of, when the store has a file at all (without an
  // engine both live in memory only).
  auto keep = [](const char* half, const std::string& stored, std::string_view next, bool onDisk,
                 auto&& copy) -> bool {
    // With stored login "A" and new login "A", no settings copy is made; a changed password still
    // gets its credentials copied.
    if (stored.empty() || stored == next || !onDisk) return true;
    if (std::optional<std::filesystem::path> kept = copy()) {
      DebugLogger::LogWarning(std::string("[TrelkPrefs] StorePair - the stored ") + half +
                              " is kept in " + kept->string() + " before a new pair replaces it");
      return true;
    }
    DebugLogger::LogError(std::string("[TrelkPrefs] StorePair - the stored ") + half +
                          " could not be kept aside; the new pair is not stored");
    return false;
  };
  // Both copies come before either write, so a failed password copy leaves the stored login
  // unreplaced.
  if (!keep("login", GetString(AUTH_UID), login, !Plain().File().empty(), [] { return Plain().KeepCopy(); }) ||
      !keep("password", GetString(AUTH_KEY), password, !Protected().File().empty(),
            [] { return Protected().KeepCopy(); }))
    return false;
  const bool loginStored = SetString(AUTH_UID, login);
  // SetString stands first so that the password is written even when storing the login failed.
  return SetString(AUTH_KEY, password) && loginStored;
}

}  // namespace server_client
