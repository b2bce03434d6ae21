/*
 * Builds two kinds of popup text and keeps no state between calls: a clock reading made from
 * seconds, and a sentence whose numbered slots are filled from a list.
 */
#include "ui/popups/popup_text.h"

#include <cstdio>

namespace ui::popups {

std::string FormatHms(std::int64_t seconds) {
  if (seconds < 0) seconds = -seconds;
  // 90061 seconds is 25 h 1 min 1 s, so the result is 01:01:01.
  const std::int64_t h = (seconds / 3600) % 24, m = (seconds / 60) % 60, s = seconds % 60;
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", static_cast<int>(h), static_cast<int>(m), static_cast<int>(s));
  return out;
}

std::string FormatIndexed(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      std::size_t j = i + 1;
      std::size_t n = 0;
      bool digits = false;
      // Reads at most five digits, so n cannot overflow; "{000001}" stays as text.
      while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - i < 6) {
        n = n * 10 + static_cast<std::size_t>(text[j] - '0');
        digits = true;
        ++j;
      }
      if (digits && j < text.size() && text[j] == '}' && n < args.size()) {
        out += args[n];
        i = j + 1;
        continue;
      }
    }
    // Only the brace is copied on a failed match, so "{{0}" still fills its inner slot.
    out += text[i++];
  }
  return out;
}

}  // namespace ui::popups
