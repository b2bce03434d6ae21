#pragma once

#include <string>
#include <string_view>

namespace core {

// The game's one doorway to the term table of the current language.
class LocalizationController {
 public:
  // The translation with its backslash escapes turned into characters, or "null"
  // when the term table has no text for the key.
  static std::string GetString(std::string_view key);

  static void SetLanguage(std::string_view languageName, std::string_view languageCode,
                          bool rememberLanguage, bool force);

  // Turns "\n", "\t", "\\", "\u0416", "\x41" and the like into their characters. A
  // stray or unknown sequence (a lone trailing backslash, "\q", a short "\u12") is
  // kept as it stands, so one bad translation cannot break a lookup.
  static std::string Unescape(std::string_view text);
};

}  // namespace core
