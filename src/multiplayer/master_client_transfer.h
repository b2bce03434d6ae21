#pragma once

#include "platform/engine/component.h"
#include "platform/engine/subscriptions.h"
#include "platform/realtime/realtime_callbacks.h"

namespace platform::realtime {
class IRealtimeClient;
}

namespace multiplayer {

// One per race scene: tells the race once when this client becomes master.
class MasterClientTransfer final : public platform::engine::Component, public platform::realtime::RealtimeCallbacks {
 public:
  platform::realtime::IRealtimeClient* client = nullptr;
  void OnMasterClientSwitched(const platform::realtime::Player& newMaster) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace multiplayer
