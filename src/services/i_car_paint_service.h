#pragma once

#include <vector>

#include "interfaces/core/i_disposable.h"
#include "services/car_paint_storage_so.h"

namespace services {

// The paint choices of the player's cars.
class ICarPaintService : public core::IDisposable {
 public:
  // Stores the colour of the car framed in the garage.
  virtual void SaveSelectedCarColor(int colorId) = 0;
  // Stores the colour of one car and announces it.
  virtual void SaveCarColor(int carId, int colorId) = 0;
  // The picker's list, one entry per palette colour (shared, not copied).
  virtual std::vector<CarPaintColor>& CarPaints() = 0;
  virtual const std::vector<CarPaintPair>& CarPaintPairs() const = 0;
};

}  // namespace services
