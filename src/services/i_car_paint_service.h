#pragma once

namespace services {

// The paint choices of the player's cars.
class ICarPaintService {
 public:
  virtual ~ICarPaintService() = default;
  virtual void SaveSelectedCarColor(int colorId) = 0;
  virtual void Dispose() = 0;
};

}  // namespace services
