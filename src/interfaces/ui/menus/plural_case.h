#pragma once

namespace ui::menus {

// The plural form index of n: 0 ("1 day"), 1 ("2 days") or 2 ("5 days").
// Below the services, so that the shop words its offers as the menus do.
constexpr int PluralCase(int n) {
  if (n >= 5 && n <= 20) return 2;
  const int r = n % 10;
  if (r == 1) return 0;
  if (r >= 2 && r <= 4) return 1;
  return 2;
}

}  // namespace ui::menus
