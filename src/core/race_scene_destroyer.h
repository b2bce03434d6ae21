#pragma once

#include "platform/engine/component.h"

namespace core {

// Sits in the scene loaded after a race: removes a race scene that is still
// the active one, then itself.
class RaceSceneDestroyer : public platform::engine::Component {
 protected:
  void Start() override;
};

}  // namespace core
