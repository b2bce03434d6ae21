#pragma once

#include "platform/engine/component.h"

namespace core {

// Host of the runner's routines. The runner keeps two (stoppable and free);
// a third one destroys its own object when it wakes.
class CoroutineManager : public platform::engine::Component {
 protected:
  void Awake() override;
};

}  // namespace core
