#pragma once

#include <vector>

#include "interfaces/core/i_disposable.h"

namespace services {

// The four chest slots and the post-race chest popups.
class IChestService : public core::IDisposable {
 public:
  // Four entries, seconds left per slot; -100 for an empty slot or a timer that has run out.
  virtual std::vector<int> ChestTimes() const = 0;
};

}  // namespace services
