#include "ui/menus/car_data.h"

#include <charconv>

namespace ui::menus {

std::vector<int> CarData::GetMaterialInfo(const std::string& stringId) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i < stringId.size()) {
    if (stringId[i] < '0' || stringId[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < stringId.size() && stringId[j] >= '0' && stringId[j] <= '9') ++j;
    int value = 0;
    auto [ptr, ec] = std::from_chars(stringId.data() + i, stringId.data() + j, value);
    (void)ptr;
    // A run too long for an int is left out rather than misread.
    if (ec == std::errc()) out.push_back(value);
    i = j;
  }
  return out;
}

}  // namespace ui::menus
