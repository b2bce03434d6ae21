#pragma once

#include "core/i_disposable.h"

namespace services {

// The paint choices of the player's cars.
class ICarPaintService : public core::IDisposable {
 public:
  virtual void SaveSelectedCarColor(int colorId) = 0;
};

}  // namespace services
