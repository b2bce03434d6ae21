#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace core {

// Labels meant for testers: hidden outside test mode.
class BlockTestView : public platform::engine::Component {
 public:
  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> texts;

 protected:
  void Start() override;
};

}  // namespace core
