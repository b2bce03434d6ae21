/*
 * Brings the realtime client online for the coming race or puts it into offline mode. Start
 * subscribes to the client and launches ConnectingRoutine, which waits for OnConnectedToMaster to
 * set _connectedToMaster. The session must be filled in before Start.
 */
#include "multiplayer/network_controller.h"

#include "platform/engine/log.h"
#include "platform/realtime/realtime_client.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;

// The local user is skipped by id, so one human among bots still counts as offline. An empty
// line-up gives true as well.
bool NetworkController::CanUseOfflineMode() const {
  for (const auto& u : session.LineUp().users)
    if (!u.isBot && u.id != session.UserId()) return false;
  return true;
}

void NetworkController::Start() {
  _connectedToMaster = false;
  // Subscribing comes before the routine starts, so the callback that ends its loop cannot be
  // missed.
  if (session.client) subscriptions_ += session.client->Listen(this);
  connecting_ = StartCoroutine(ConnectingRoutine());
}

void NetworkController::OnDisable() {
  subscriptions_.Clear();
  // Without this the retry loop could go on asking for a connection after the component is
  // disabled.
  connecting_.Stop();
}

en::Routine NetworkController::ConnectingRoutine() {
  rt::IRealtimeClient* client = session.client;
  if (!client) co_return;
  if (client->IsConnected()) {
    en::Log::Warning("<color=blue>[NorvanService]: </color>Try disconnect");
    client->Disconnect();
    co_await en::WaitForSeconds{1.0f};
  }
  if (CanUseOfflineMode()) {
    en::Log::Error("Run in offline mode!");
    // Offline mode returns here and leaves _connectedToMaster false, since no connect request is
    // made.
    client->SetOfflineMode(true);
    co_return;
  }
  while (!_connectedToMaster) {
    en::Log::Warning("Connect to master server...");
    client->ConnectUsingSettings();
    co_await en::WaitForSeconds{2.0f};
  }
  en::Log::Warning(std::string("NETWORK STATE = ") + FlagText(client->IsConnected()) + " " +
                   FlagText(client->IsConnectedAndReady()) + " " + FlagText(client->IsMasterClient()) + " " +
                   FlagText(_connectedToMaster));
}

void NetworkController::OnConnectedToMaster() {
  _connectedToMaster = true;
  en::Log::Info("We are now connected to the " + (session.client ? session.client->Region() : std::string()) +
                " server!");
}

void NetworkController::OnDisconnected(rt::DisconnectCause cause) {
  en::Log::Warning("<color=blue>[NorvanService]: </color>OnDisconnected: " + std::string(rt::ToString(cause)));
}

void NetworkController::OnClientStateChanged(rt::ClientState previous, rt::ClientState current) {
  en::Log::Warning("<color=blue>[NorvanService]: </color>StateChanged: " + std::string(rt::ToString(previous)) +
                   "  =>  " + std::string(rt::ToString(current)));
}

}  // namespace multiplayer
