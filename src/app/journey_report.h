#pragma once

// How the journey words what it reached: printf-style lines and the texts of
// the game's own objects.

#include <cstdio>
#include <string>

namespace ui::popups {
class CardItem;
}

namespace app::report {

template <class... Args>
std::string Format(const char* fmt, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, fmt, args...);
  return line;
}

// "coins 120", "blueprint 3", ...
std::string CardText(const ui::popups::CardItem& card);

}  // namespace app::report
