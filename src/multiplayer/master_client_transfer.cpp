/*
 * Turns the realtime client's master switch callback into an event on the game's bus, but only
 * when the new master is the local player.
 */
#include "multiplayer/master_client_transfer.h"

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/realtime/realtime_client.h"

namespace multiplayer {

void MasterClientTransfer::OnEnable() {
  // The client must be set before this component is enabled, or nothing is heard.
  if (client) subscriptions_ += client->Listen(this);
}

void MasterClientTransfer::OnDisable() { subscriptions_.Clear(); }

void MasterClientTransfer::OnMasterClientSwitched(const platform::realtime::Player& newMaster) {
  platform::engine::Log::Info("Master switched to " + newMaster.nickName);
  if (newMaster.isLocal) core::EventController::Invoke(core::EventMessage::OnLocalClientBecomeMaster);
}

}  // namespace multiplayer
