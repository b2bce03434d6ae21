#pragma once

#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace platform::render {

// A directional light shining along its transform's forward.
class Light : public engine::Component {
 public:
  engine::Color color = engine::Color::white();
  float intensity = 1.0f;
  float shadowStrength = 1.0f;

  // The light the renderer uses: the first enabled one; nullptr when none.
  static Light* Sun();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  friend struct RenderRegistry;
  int registryIndex_ = -1;
};

}  // namespace platform::render
