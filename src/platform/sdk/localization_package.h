#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sdk {

// The game's term table: every screen, popup and notification text by key, one term
// file per language, and the current language. Term files are JSON objects:
//   {"code": "ru", "name": "Русский", "terms": {"KEY": "text", ...}}
// Texts may hold "{0}"-style placeholders; see TextFormat.
class LocalizationPackage {
 public:
  struct Language {
    std::string code;
    std::string name;
  };

  static LocalizationPackage& Instance();

  // Adds or replaces a language from a term file. A malformed file is logged and refused.
  bool LoadLanguageFile(std::string_view json_text);
  // Loads every term file under the shipped "localization" folder and picks the
  // current language. Returns the number of languages loaded.
  int LoadShippedLanguages();

  // Loads the shipped languages once, when none is loaded yet and an engine runs.
  void EnsureLoaded();

  void SetTerm(std::string_view language_code, std::string_view key, std::string_view text);
  void Clear();

  // The text of `key` in the current language, nullopt when there is none.
  std::optional<std::string> GetTranslation(std::string_view key) const;
  // The same with placeholders filled from `args`.
  std::optional<std::string> GetTranslation(std::string_view key,
                                            std::span<const std::string> args) const;
  std::optional<std::string> GetTranslation(std::string_view key,
                                            std::string_view language_code) const;

  // Switches to the language found by code (or, without a code, by name). Switching
  // to the current language does nothing unless `force`. With `remember_language`
  // the choice is kept in the settings store for the next start.
  bool SetLanguage(std::string_view language_name, std::string_view language_code,
                   bool remember_language, bool force);

  const std::string& CurrentLanguageCode() const { return current_; }
  std::string CurrentLanguage() const;
  std::vector<Language> Languages() const;
  bool HasLanguage(std::string_view code) const;
  // The keys of a language's terms, sorted.
  std::vector<std::string> Keys(std::string_view code) const;

  // Raised after the current language changes.
  void SetOnLanguageChanged(std::function<void()> listener) { on_changed_ = std::move(listener); }

  static constexpr const char* kDefaultLanguage = "ru";
  static constexpr const char* kLanguageSettingKey = "localization.language";
  static constexpr const char* kFolder = "localization";

 private:
  struct Table {
    std::string name;
    std::map<std::string, std::string, std::less<>> terms;
  };
  const Table* Find(std::string_view code) const;
  void PickStartLanguage();

  std::map<std::string, Table, std::less<>> tables_;
  std::string current_;
  std::function<void()> on_changed_;
  bool load_attempted_ = false;
};

}  // namespace platform::sdk
