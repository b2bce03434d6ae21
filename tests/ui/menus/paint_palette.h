#pragma once

// A made-up palette registered as the game's paint asset.

#include <memory>

#include "platform/engine/resources.h"
#include "services/car_paint_storage_so.h"

namespace menu_test {

// Colour i is in group i / groupSize, paints strip column firstColumn + i and
// has the icon hue hueStep * i.
inline void RegisterPalette(int count, int groupSize, int firstColumn, float hueStep = 0.0f) {
  auto palette = std::make_shared<services::CarPaintStorageSO>();
  for (int i = 0; i < count; ++i) {
    services::CarColor c;
    c.GroupID = i / groupSize;
    c.CarMatOffset = firstColumn + i;
    c.CarIconHue = hueStep * static_cast<float>(i);
    palette->_colors.push_back(c);
  }
  platform::engine::Resources::Register(services::CarPaintStorageSO::kResourcePath, palette);
}

}  // namespace menu_test
