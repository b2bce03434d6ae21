/*
 * Hands the built-in strings to LocaleManager when the component wakes, trying a text resource
 * first and the packaged file second. If neither gives text, it logs an error and does not call
 * LocaleManager.
 */
#include "core/strings_loader.h"

#include "core/locale_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"

namespace core {

std::optional<std::string> StringsLoader::LoadStringsResource(const std::string& locale) {
  const std::string name = locale + "_strings";
  if (std::optional<std::string> text = platform::engine::Resources::LoadText(name)) return text;
  return platform::engine::PackageFiles::ReadAllText("localization/" + name + ".txt");
}

// A Locale value set before waking is overwritten.
void StringsLoader::Awake() {
  // The built-in strings exist in Russian only, whatever the system language.
  Locale = "ru";
  if (std::optional<std::string> text = LoadStringsResource(Locale)) {
    LocaleManager::SetLocaleData(*text);
  } else {
    platform::engine::Log::Error("[StringsLoader] no strings resource " + Locale + "_strings");
  }
}

}  // namespace core
