#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "services/car_paint_storage_so.h"

namespace services {

// The level-unlock garage's palette: a persistent component holding the colours.
class CarColors : public platform::engine::Component {
 public:
  std::vector<CarColor> Colors;

  static bool InstanceInitialized();
  // Colors[id] for 0 < id < count while the component exists; else a default colour.
  static CarColor GetColor(int id);
  static const std::vector<CarColor>& GetAllColors();

 protected:
  void Awake() override;
  void OnDestroy() override;
  std::unique_ptr<platform::engine::Component> Clone() const override;
};

}  // namespace services
