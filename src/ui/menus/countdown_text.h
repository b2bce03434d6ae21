#pragma once

#include <cstdio>
#include <string>

namespace ui::menus {

// "hh:mm:ss" of a remaining time: hours of the day, so whole days are not shown.
inline std::string FormatCountdown(long long seconds) {
  if (seconds < 0) seconds = 0;
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
  return text;
}

}  // namespace ui::menus
