#pragma once

#include <array>

namespace services {

// The four chest slots and the post-race chest popups.
class IChestService {
 public:
  virtual ~IChestService() = default;
  // Seconds left per slot; -100 for an empty slot or a timer that has run out.
  virtual std::array<int, 4> ChestTimes() const = 0;
  virtual void Dispose() = 0;
};

}  // namespace services
