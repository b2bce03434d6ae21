#pragma once

#include "multiplayer/room_session.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/realtime/realtime_callbacks.h"

namespace multiplayer {

// Connects to the realtime service, or switches it to offline mode when
// every opponent is a bot; asks again every 2 s until connected.
class NetworkController final : public platform::engine::Component, public platform::realtime::RealtimeCallbacks {
 public:
  RoomSession session;
  bool _connectedToMaster = false;
  bool CanUseOfflineMode() const;

  void OnConnectedToMaster() override;
  void OnDisconnected(platform::realtime::DisconnectCause cause) override;
  void OnClientStateChanged(platform::realtime::ClientState previous, platform::realtime::ClientState current) override;

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  platform::engine::Routine ConnectingRoutine();
  platform::engine::RoutineHandle connecting_;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace multiplayer
