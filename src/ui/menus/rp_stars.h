#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"

namespace ui::menus {

// A row of stars showing a car's grade: the first `count` filled stars are on.
class RpStars : public platform::engine::Component {
 public:
  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> _starFills;

  void SetStars(int count) {
    for (auto& star : _starFills)
      if (star) star->SetActive(false);
    for (int i = 0; i < count && i < static_cast<int>(_starFills.size()); ++i)
      if (_starFills[i]) _starFills[i]->SetActive(true);
  }
  int ShownStars() const {
    int n = 0;
    for (const auto& star : _starFills) n += star && star->ActiveSelf();
    return n;
  }
};

}  // namespace ui::menus
