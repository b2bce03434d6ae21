#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::sdk {

// Secrets by key (server-issued passwords and the like), kept apart from the
// plain settings store in a file of their own that only the user may read or
// write (mode 0600). Every change is written at once and atomically: a
// temporary file with the new content is synced and renamed over the old one,
// so a crash keeps either the old or the new set, never half of one.
//
// Values never reach the log; log lines name only the file and the key.
// Main thread only.
class ProtectedCredentialStore {
 public:
  static constexpr const char* FILE_NAME = "credentials.secret";
  // A few secrets; a file over this is damaged, not read.
  static constexpr std::size_t kMaxFileBytes = 64 * 1024;

  // Reads the file if it exists. A file that cannot be understood (cut
  // short, not a regular file, over kMaxFileBytes) is moved aside
  // (".corrupt" appended to its name) and the store starts empty, so the old
  // bytes are not overwritten by the next write.
  explicit ProtectedCredentialStore(std::filesystem::path file);

  // The store in the running engine's persistent folder (a detached in-memory
  // store that cannot write when no engine runs). Follows the engine: each
  // engine reads the file afresh into a store of its own.
  static ProtectedCredentialStore& Current();

  // nullopt when the key holds nothing.
  std::optional<std::string> Get(std::string_view key) const;
  bool Has(std::string_view key) const { return Get(key).has_value(); }
  // False (and logged) when the file could not be written; the store then
  // keeps its previous value for the key.
  bool Set(std::string_view key, std::string_view value);
  // True when the key is gone afterwards (also when it was never there).
  bool Delete(std::string_view key);

  const std::filesystem::path& File() const { return file_; }
  // Writes what the store holds now to a new owner-only file beside its own
  // (`file`.kept, `file`.kept.1, ...), which nothing writes over later. The
  // copy's path, or none (logged) when it could not be written.
  std::optional<std::filesystem::path> KeepCopy() const;

  // Makes writes fail while it returns true (tests: a full disk).
  using WriteFault = std::function<bool()>;
  void SetWriteFault(WriteFault fault) { fault_ = std::move(fault); }

 private:
  using Values = std::map<std::string, std::string, std::less<>>;
  void Load();
  bool Write(const Values& values) const;
  static std::string Serialize(const Values& values);
  void KeepAside(const std::string& why);

  std::filesystem::path file_;
  Values values_;
  WriteFault fault_;
  bool blocked_ = false;
};

}  // namespace platform::sdk
