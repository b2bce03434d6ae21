#include "platform/sdk/localization_package.h"

#include <nlohmann/json.hpp>

#include "platform/sdk/text_format.h"

namespace platform::sdk {

LocalizationPackage& LocalizationPackage::Instance() {
  static LocalizationPackage instance;
  return instance;
}

bool LocalizationPackage::LoadLanguageFile(std::string_view json_text) {
  nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("code") || !doc["code"].is_string() ||
      doc["code"].get_ref<const std::string&>().empty() || !doc.contains("terms") ||
      !doc["terms"].is_object()) {
    // TODO log
    return false;
  }
  Table table;
  const std::string code = doc["code"].get<std::string>();
  table.name = doc.contains("name") && doc["name"].is_string() ? doc["name"].get<std::string>() : code;
  for (const auto& [key, value] : doc["terms"].items()) {
    if (value.is_string()) table.terms[key] = value.get<std::string>();
  }
  tables_[code] = std::move(table);
  if (current_.empty()) PickStartLanguage();
  return true;
}

void LocalizationPackage::SetTerm(std::string_view language_code, std::string_view key,
                                  std::string_view text) {
  auto it = tables_.find(language_code);
  if (it == tables_.end()) {
    it = tables_.emplace(std::string(language_code), Table{std::string(language_code), {}}).first;
  }
  it->second.terms[std::string(key)] = std::string(text);
  if (current_.empty()) PickStartLanguage();
}

void LocalizationPackage::Clear() {
  tables_.clear();
  current_.clear();
}

const LocalizationPackage::Table* LocalizationPackage::Find(std::string_view code) const {
  const auto it = tables_.find(code);
  return it == tables_.end() ? nullptr : &it->second;
}

std::optional<std::string> LocalizationPackage::GetTranslation(std::string_view key) const {
  return GetTranslation(key, std::string_view(current_));
}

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
  if (remember_language) {
    // TODO settings
  }
  if (code == current_ && !force) return true;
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

bool LocalizationPackage::HasLanguage(std::string_view code) const { return Find(code) != nullptr; }

void LocalizationPackage::PickStartLanguage() {
  // TODO remembered
  if (Find(kDefaultLanguage)) {
    current_ = kDefaultLanguage;
  } else if (!tables_.empty()) {
    current_ = tables_.begin()->first;
  }
}

}  // namespace platform::sdk
