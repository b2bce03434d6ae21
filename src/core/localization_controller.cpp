/*
 * Fetches translations from the localization package and turns their backslash escapes into UTF-8
 * text. Both GetString and SetLanguage have the package loaded before they use it. Unescape makes
 * one pass from left to right: it copies a plain byte, decodes a whole sequence, or keeps a
 * backslash it cannot interpret and goes on with the next byte. Decoded characters are not scanned
 * again.
 */
#include "core/localization_controller.h"

#include <optional>

#include "core/utils_text.h"
#include "platform/sdk/localization_package.h"

namespace core {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly `digits` hexadecimal digits at `pos`.
std::optional<char32_t> ReadHex(std::string_view s, std::size_t pos, std::size_t digits) {
  if (pos + digits > s.size()) return std::nullopt;
  char32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int h = HexValue(s[pos + i]);
    if (h < 0) return std::nullopt;
    // "41" gives 4 * 16 + 1 = 65, the letter A. Callers ask for at most four digits, so the value
    // stays within 0xFFFF.
    value = value * 16 + static_cast<char32_t>(h);
  }
  return value;
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string LocalizationController::GetString(std::string_view key) {
  platform::sdk::LocalizationPackage& package = platform::sdk::LocalizationPackage::Instance();
  package.EnsureLoaded();
  const std::optional<std::string> text = package.GetTranslation(key);
  // A missing and an empty translation give the same text "null", so a caller cannot tell them
  // apart.
  if (!text || text->empty()) return "null";
  return Unescape(*text);
}

void LocalizationController::SetLanguage(std::string_view languageName,
                                         std::string_view languageCode, bool rememberLanguage,
                                         bool force) {
  platform::sdk::LocalizationPackage& package = platform::sdk::LocalizationPackage::Instance();
  package.EnsureLoaded();
  package.SetLanguage(languageName, languageCode, rememberLanguage, force);
}

std::string LocalizationController::Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // A backslash that is the last byte has nothing to escape and is copied like ordinary text.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i++];
      continue;
    }
    const char c = s[i + 1];
    std::size_t used = 2;  // length of the sequence taken, backslash included
    std::optional<char32_t> cp;
    switch (c) {
      case 'n': cp = U'\n'; break;
      case 't': cp = U'\t'; break;
      case 'r': cp = U'\r'; break;
      case 'f': cp = U'\f'; break;
      case 'v': cp = U'\v'; break;
      case 'a': cp = U'\a'; break;
      case 'b': cp = U'\b'; break;
      case 'e': cp = 0x1B; break;
      case 'x':
        cp = ReadHex(s, i + 2, 2);
        // Set even when ReadHex fails; it only counts if `cp` holds a value at the end of the
        // turn.
        used = 4;
        break;
      case 'u':
        cp = ReadHex(s, i + 2, 4);
        used = 6;
        if (cp && *cp >= 0xD800 && *cp <= 0xDBFF) {
          // A surrogate pair written as two escapes makes one character.
          const std::optional<char32_t> low =
              (i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u') ? ReadHex(s, i + 8, 4)
                                                                        : std::nullopt;
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            // Each half carries ten bits. For D83D and DE00: 0x3D << 10 is 0xF400, the low half
            // adds 0x200, and with 0x10000 the sum is 0x1F600.
            cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
            used = 12;
          } else {
            // Half a pair is no character and has no valid UTF-8 form, so the sequence stays as
            // written.
            cp.reset();
          }
        } else if (cp && *cp >= 0xDC00 && *cp <= 0xDFFF) {
          cp.reset();
        }
        break;
      case 'c':
        if (i + 2 < s.size() && ((s[i + 2] >= 'A' && s[i + 2] <= 'Z') ||
                                 (s[i + 2] >= 'a' && s[i + 2] <= 'z') || s[i + 2] == '@' ||
                                 (s[i + 2] >= '[' && s[i + 2] <= '_'))) {
          const char letter = (s[i + 2] >= 'a' && s[i + 2] <= 'z') ? s[i + 2] - 32 : s[i + 2];
          // Control characters lie 64 below their letters: J (74) minus @ (64) is 10, a line feed.
          cp = static_cast<char32_t>(letter - '@');
          used = 3;
        }
        break;
      default:
        if (c >= '0' && c <= '7') {
          // Up to three octal digits, as the regular-expression unescape reads them.
          char32_t value = 0;
          std::size_t n = 0;
          while (n < 3 && i + 1 + n < s.size() && s[i + 1 + n] >= '0' && s[i + 1 + n] <= '7') {
            value = value * 8 + static_cast<char32_t>(s[i + 1 + n] - '0');
            ++n;
          }
          // "101" gives 64 + 0 + 1 = 65. Three digits can reach 511, so the mask keeps the low
          // eight bits.
          cp = value & 0xFF;
          used = 1 + n;
        } else if (!IsWordChar(c)) {
          // An escaped punctuation mark, blank or non-ASCII byte stands for itself.
          out += c;
          // Both bytes are taken, so an escaped backslash cannot start another sequence: two
          // backslashes and an n give one backslash and an n.
          i += 2;
          continue;
        }
        break;
    }
    if (cp) {
      text::AppendUtf8(out, *cp);
      i += used;
    } else {
      out += '\\';  // unknown or malformed: keep the backslash and read on
      ++i;
    }
  }
  return out;
}

}  // namespace core
