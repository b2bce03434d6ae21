#pragma once

#include <optional>
#include <vector>

#include "platform/engine/color.h"

namespace services {

// One palette colour.
struct CarColor {
  int GroupID = 0;
  // Painting a model shifts its body texture by CarMatOffset / kTextureStrip.
  int CarMatOffset = 0;
  float CarIconHue = 0.0f;
  float CarIconSaturation = 1.0f;
  float CarIconBrightness = 1.0f;
  platform::engine::Color IconColor;

  static constexpr float kTextureStrip = 32.2f;
};

// The palette asset, loaded from the resources under "CarPaintStorage"; a
// colour id is an index into it.
class CarPaintStorageSO {
 public:
  std::vector<CarColor> _colors;

  static constexpr const char* kResourcePath = "CarPaintStorage";
  // nullptr when the resources have none.
  static CarPaintStorageSO* Instance();
  const std::vector<CarColor>& Colors() const { return _colors; }
  // The colour of an id; -1 first becomes `tableColorId` (the car's row
  // colour). An id outside the palette is logged and gives nullopt.
  static std::optional<CarColor> GetColor(int id, int tableColorId = -1);

  // The game's palette: groups of six around the hue circle, colour i painted
  // from column i + 1 of the body texture strip; a palette already there is kept.
  static constexpr int kDefaultColors = 24;
  static void RegisterDefault();
};

// One entry of the paint picker.
struct CarPaintColor {
  bool available = false;
  CarColor carColor;
  int colorInd = 0;
  int groupInd = 0;
};

struct CarPaintAvailability {
  int groupId = 0;
  int openLevel = 0;
};

// A stored choice: colorId -1 is the car's row colour.
struct CarPaintPair {
  int carId = 0;
  int colorId = -1;
};

}  // namespace services
