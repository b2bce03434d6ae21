#pragma once

#include "platform/engine/color.h"

namespace race {

// The camera's boost colour effect takes the skin's colours when present.
class ICameraBoostColors {
 public:
  virtual ~ICameraBoostColors() = default;
  virtual void SetColors(const platform::engine::Color& start, const platform::engine::Color& boost) = 0;
};

}  // namespace race
