#pragma once

#include <string>
#include <string_view>

namespace core {

// Cyrillic-to-Latin transliteration of names for players outside the Russian locale.
class Translit {
 public:
  // Returns `str` unchanged when the raw setting "com.velkor.app.Locale" is "ru".
  static std::string Transliterate(std::string_view str);

  // The transliteration alone, whatever the locale setting.
  static std::string TransliterateText(std::string_view str);

  static constexpr const char* kLocaleSettingKey = "com.velkor.app.Locale";
};

}  // namespace core
