/*
 * Holds one term table per language code and answers lookups from the current language's table.
 * Tables come from JSON text through LoadLanguageFile or term by term through SetTerm; while no
 * language is current, either one picks a start language. Lookups load nothing themselves, so
 * EnsureLoaded or another load has to come first. SetLanguage alone raises the change listener;
 * loading and Clear do not.
 */
#include "platform/sdk/localization_package.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/settings_store.h"
#include "platform/sdk/text_format.h"

namespace platform::sdk {
namespace {

// Null when no engine runs; choosing a language then works without the stored setting.
engine::SettingsStore* Store() {
  engine::Engine* current = engine::Engine::Current();
  return current ? &current->Settings() : nullptr;
}

}  // namespace

LocalizationPackage& LocalizationPackage::Instance() {
  static LocalizationPackage instance;
  return instance;
}

bool LocalizationPackage::LoadLanguageFile(std::string_view json_text) {
  // Malformed text gives a discarded value instead of an exception, and the is_object test below
  // refuses it.
  nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("code") || !doc["code"].is_string() ||
      doc["code"].get_ref<const std::string&>().empty() || !doc.contains("terms") ||
      !doc["terms"].is_object()) {
    platform::engine::Log::Error(
        "[Localization] refused a term file: not an object with a \"code\" and \"terms\"");
    return false;
  }
  Table table;
  const std::string code = doc["code"].get<std::string>();
  table.name = doc.contains("name") && doc["name"].is_string() ? doc["name"].get<std::string>() : code;
  for (const auto& [key, value] : doc["terms"].items()) {
    // A term that is not a string is left out; the rest of the file still counts.
    if (value.is_string()) table.terms[key] = value.get<std::string>();
  }
  // Replaces the whole table, so terms added earlier by SetTerm for this code are lost.
  tables_[code] = std::move(table);
  if (current_.empty()) PickStartLanguage();
  return true;
}

void LocalizationPackage::SetTerm(std::string_view language_code, std::string_view key,
                                  std::string_view text) {
  auto it = tables_.find(language_code);
  if (it == tables_.end()) {
    // An unknown code starts a new language that bears its code as its name.
    it = tables_.emplace(std::string(language_code), Table{std::string(language_code), {}}).first;
  }
  it->second.terms[std::string(key)] = std::string(text);
  if (current_.empty()) PickStartLanguage();
}

void LocalizationPackage::Clear() {
  tables_.clear();
  current_.clear();
  // Lets EnsureLoaded load the shipped files again. The listener stays in place.
  load_attempted_ = false;
}

void LocalizationPackage::EnsureLoaded() {
  if (load_attempted_ || !tables_.empty() || !engine::Engine::Current()) return;
  // Set before loading, so a failed attempt is not repeated on every call. Without an engine the
  // flag stays unset and a later call can still load.
  load_attempted_ = true;
  LoadShippedLanguages();
}

// The pointer leads into a map node, which stays in place until Clear.
const LocalizationPackage::Table* LocalizationPackage::Find(std::string_view code) const {
  const auto it = tables_.find(code);
  return it == tables_.end() ? nullptr : &it->second;
}

std::optional<std::string> LocalizationPackage::GetTranslation(std::string_view key) const {
  return GetTranslation(key, std::string_view(current_));
}

// An unknown language and a missing key both give nullopt; there is no fallback to the default
// language.
std::optional<std::string> LocalizationPackage::GetTranslation(
    std::string_view key, std::string_view language_code) const {
  const Table* table = Find(language_code);
  if (!table) return std::nullopt;
  const auto it = table->terms.find(key);
  if (it == table->terms.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> LocalizationPackage::GetTranslation(
    std::string_view key, std::span<const std::string> args) const {
  std::optional<std::string> text = GetTranslation(key);
  if (text) *text = TextFormat::Format(*text, args);
  return text;
}

bool LocalizationPackage::SetLanguage(std::string_view language_name,
                                      std::string_view language_code, bool remember_language,
                                      bool force) {
  std::string code;
  // A code that is loaded wins. An unknown code falls through to the name: "xx" with "Русский"
  // still selects the table of that name, and the first code in order wins if two share it.
  if (!language_code.empty() && Find(language_code)) {
    code = std::string(language_code);
  } else {
    for (const auto& [c, table] : tables_) {
      if (!language_name.empty() && table.name == language_name) {
        code = c;
        break;
      }
    }
  }
  if (code.empty()) return false;
  // Stored ahead of the same-language check below, so confirming the current language still
  // records it. A failed store is logged and the switch goes on.
  if (remember_language) {
    if (engine::SettingsStore* store = Store()) {
      if (!store->SetString(kLanguageSettingKey, code) || !store->Save()) {
        engine::Log::Warning("[Localization] could not store the chosen language " + code);
      }
    }
  }
  if (code == current_ && !force) return true;
  // Changed before the listener runs, so that it reads texts in the new language.
  current_ = code;
  if (on_changed_) on_changed_();
  return true;
}

std::string LocalizationPackage::CurrentLanguage() const {
  const Table* table = Find(current_);
  return table ? table->name : std::string();
}

std::vector<LocalizationPackage::Language> LocalizationPackage::Languages() const {
  std::vector<Language> out;
  for (const auto& [code, table] : tables_) out.push_back({code, table.name});
  return out;
}

int LocalizationPackage::LoadShippedLanguages() {
  namespace fs = std::filesystem;
  const std::optional<fs::path> folder = engine::PackageFiles::Resolve(kFolder);
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) {
    engine::Log::Error(std::string("[Localization] no term files: the shipped folder \"") + kFolder +
                       "\" is missing");
    return 0;
  }
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(*folder, ec)) {
    if (entry.is_regular_file(ec) && entry.path().extension() == ".json") {
      files.push_back(entry.path().filename().string());
    }
  }
  // Directory order is unspecified. Sorting fixes the load order, so of two files with the same
  // code the later name always wins.
  std::sort(files.begin(), files.end());
  int loaded = 0;
  for (const std::string& name : files) {
    const std::optional<std::string> text =
        engine::PackageFiles::ReadAllText(std::string(kFolder) + "/" + name);
    if (text && LoadLanguageFile(*text)) {
      ++loaded;
    } else {
      engine::Log::Error("[Localization] skipped the term file " + name);
    }
  }
  // The first file loaded may already have set a current language. With "en" loaded before "ru"
  // and nothing remembered, "en" is current at this point; clearing and picking again with all
  // tables present gives "ru".
  current_.clear();
  PickStartLanguage();
  return loaded;
}

bool LocalizationPackage::HasLanguage(std::string_view code) const { return Find(code) != nullptr; }

std::vector<std::string> LocalizationPackage::Keys(std::string_view code) const {
  std::vector<std::string> keys;
  if (const Table* table = Find(code)) {
    for (const auto& [key, text] : table->terms) keys.push_back(key);
  }
  return keys;
}

void LocalizationPackage::PickStartLanguage() {
  if (engine::SettingsStore* store = Store()) {
    const std::string remembered = store->GetString(kLanguageSettingKey, "");
    // A remembered language that is not loaded is passed over, but its setting is kept.
    if (!remembered.empty() && Find(remembered)) {
      current_ = remembered;
      return;
    }
  }
  if (Find(kDefaultLanguage)) {
    current_ = kDefaultLanguage;
  } else if (!tables_.empty()) {
    // The map is ordered by code, so this is the lowest one. With no tables, current_ stays as it
    // was.
    current_ = tables_.begin()->first;
  }
}

}  // namespace platform::sdk
