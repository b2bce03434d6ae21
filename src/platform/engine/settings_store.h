#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::engine {

// String keys with int, float or string values, kept in one file. Changes
// stay in memory until Save(), which replaces the file atomically (temporary
// file, flush, rename): a crash during a save keeps the previous content.
// Main thread only.
class SettingsStore {
 public:
  // Settings are small; a file over this is damaged, not read.
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

  // Reads the file if it exists. Lines that cannot be read are logged and
  // skipped, the rest kept; so is a last line that the file does not end
  // (every save ends the file with a line break: a file without one was cut
  // short). A file with any such line is copied aside under a new name
  // before the next save replaces it; one that cannot be read at all (not a
  // regular file, unreadable, over kMaxFileBytes) is moved aside.
  explicit SettingsStore(std::filesystem::path file);

  // The current engine's store (in its persistent folder).
  static SettingsStore& Current();

  // The default when the key is missing or holds another type.
  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

  // False when the value cannot be stored (then the key keeps its old value).
  bool SetInt(std::string_view key, int value);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // False (and logged) when the file could not be written; memory keeps the
  // changes so a later save can try again.
  bool Save();
  // Changes not yet saved.
  bool Dirty() const { return dirty_; }
  // Writes what the store holds now to a new file beside its own (`file`.kept,
  // `file`.kept.1, ...), which nothing writes over later. The copy's path,
  // or none (logged) when it could not be written.
  std::optional<std::filesystem::path> KeepCopy() const;

  // Makes writes fail while it returns true (tests: a full disk). Applies to
  // Set* (given the key) and to Save (given an empty key).
  using WriteFault = std::function<bool(std::string_view key)>;
  void SetWriteFault(WriteFault fault) { fault_ = std::move(fault); }

  const std::filesystem::path& File() const { return file_; }

 private:
  using Value = std::variant<int, float, std::string>;
  bool Set(std::string_view key, Value value);
  void Load();
  bool KeepAside();
  std::string Serialize() const;

  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
  WriteFault fault_;
  bool dirty_ = false;
  bool keepAside_ = false;
  bool moveAside_ = false;  // with keepAside_: the file could not be read
};

}  // namespace platform::engine
