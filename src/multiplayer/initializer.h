#pragma once

#include "platform/engine/component.h"
#include "platform/realtime/network_view.h"

namespace multiplayer {

// On every copy of a car: its name and player index from the creation data.
class Initializer final : public platform::engine::Component, public platform::realtime::NetworkInstantiated {
 public:
  void OnNetworkInstantiate(const platform::realtime::MessageInfo& info) override;
};

}  // namespace multiplayer
