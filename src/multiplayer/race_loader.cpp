/*
 * Brings the client from a server connection into the race's room and on to the waiting room
 * scene. Start stores the line-up's room name, role and ticket, and the connected callback then
 * uses them to create or join. Failed attempts come back as callbacks that spend a shared retry
 * counter and wait briefly before asking again. Every failure path ends in Fail, which acts once.
 */
#include "multiplayer/race_loader.h"

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/realtime/realtime_client.h"
#include "race/race_server_link.h"
#include "services/settings.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;
using core::EventController;
using core::EventMessage;

// Owner and joiners must agree on the test mode, or they look for different rooms: "r1" becomes
// "dev_r1" in test mode.
std::string RaceLoader::RoomNameFor(const std::string& lineUpRoomName, bool testMode) {
  return testMode ? "dev_" + lineUpRoomName : lineUpRoomName;
}

// Settings are optional: if the container has none, the session keeps what it had.
void RaceLoader::Inject(const platform::engine::DiContainer& container) {
  if (auto* settings = container.TryResolve<services::Settings>()) session.settings = settings;
}

// Without a client nothing is set up. Otherwise the room fields must be filled here before
// OnConnectedToMaster, whose QuickStart reads them.
void RaceLoader::Start() {
  rt::IRealtimeClient* client = session.client;
  if (!client) return;
  subscriptions_ += client->Listen(this);
  client->SetLocalPlayerProperties({{"ready", false}, {"raceReady", false}});
  roomEnterTryCounter = kRoomEnterTries;
  client->SetOfflineMode(false);
  en::Log::Info(std::string("RaceLoaderStart state ") + FlagText(client->IsConnected()) + " " +
                FlagText(client->IsConnectedAndReady()) + " " + FlagText(client->IsMasterClient()));
  const services::MatchmakingStartData lineUp = session.LineUp();
  roomName = RoomNameFor(lineUp.roomName, session.TestMode());
  roomOwner = lineUp.roomOwner;
  roomTicket = lineUp.roomTicket;
  en::Log::Error(std::string("Is owner = ") + FlagText(roomOwner));
  if (session.settings) session.settings->SetAreBotsEnabled(true);
  subscriptions_ += EventController::Listen<&RaceLoader::OnConnectionFailed>(EventMessage::OnDisconnect, this);
  if (session.server)
    subscriptions_ += session.server->RoomDead.Connect([this](const std::string& code) { OnRoomDead(code); });
}

// The handlers hold a pointer to this component, so they are dropped as soon as it is disabled.
void RaceLoader::OnDisable() { subscriptions_.Clear(); }

void RaceLoader::OnConnectedToMaster() {
  en::Log::Info("Connected to master");
  session.client->SetAutomaticallySyncScene(true);
  QuickStart();
}

void RaceLoader::QuickStart() {
  // A second connected callback must not send a second request. Retries bypass this check by
  // calling CreateRoom or JoinRoom directly.
  if (started) return;
  const std::string name = session.PlayerName();
  session.client->SetNickName(name);
  // The ticket is set before the request that needs it.
  session.client->SetRoomTicket(roomTicket);
  if (roomOwner) CreateRoom();
  else JoinRoom();
  started = true;
}

void RaceLoader::CreateRoom() {
  rt::RoomOptions options;
  options.maxPlayers = 4;
  options.playerTtlMs = 100;
  options.isVisible = false;
  options.isOpen = true;
  options.cleanupCacheOnLeave = false;
  // Zeros in startPlace0 and startPlace1 mean "not written yet" to PlayersInstantiator, so no car
  // appears until real places replace them.
  options.customRoomProperties = {{"startPlace0", 0}, {"startPlace1", 0}, {"startPlace2", 0}, {"startPlace3", 0},
                                  {"StartTime", 999},  {"MasterId", 0},    {"raceReady", false}, {"ready", false}};
  // Repeats the eight keys above; a property added there has to be named here too if the lobby
  // should see it.
  options.customRoomPropertiesForLobby = {"startPlace0", "startPlace1", "startPlace2", "startPlace3",
                                          "StartTime",   "MasterId",    "raceReady",   "ready"};
  session.client->CreateRoom(roomName, options);
}

void RaceLoader::JoinRoom() {
  // The return value is only logged; the outcome arrives in OnJoinedRoom or OnJoinRoomFailed.
  const bool sent = session.client->JoinRoom(roomName);
  en::Log::Info("Join room " + roomName + " " + FlagText(sent));
}

void RaceLoader::OnCreateRoomFailed(rt::ErrorCode, const std::string& message) {
  if (failed) return;
  // The counter starts at 50, so the first request and 50 retries may fail before giving up, with
  // at least 5 seconds of waiting in all.
  if (roomEnterTryCounter <= 0) return OnConnectionFailed();
  --roomEnterTryCounter;
  en::Log::Info("Failed to create room... trying again " + message);
  StartCoroutine(RecreateRoom());
}

void RaceLoader::OnJoinRoomFailed(rt::ErrorCode, const std::string& message) {
  if (failed) return;
  // Running out of joins is reported as MMTIMEOUT, unlike running out of creations, which gives
  // MMERROR.
  if (roomEnterTryCounter <= 0) return OnRoomDead("joinFailed");
  --roomEnterTryCounter;
  en::Log::Info(message);
  StartCoroutine(RejoinRoom());
}

en::Routine RaceLoader::RecreateRoom() {
  co_await en::WaitForSecondsRealtime{kRetrySeconds};
  CreateRoom();
}

en::Routine RaceLoader::RejoinRoom() {
  co_await en::WaitForSecondsRealtime{kRetrySeconds};
  JoinRoom();
}

void RaceLoader::OnJoinedRoom() {
  // The owner loads at once, while a joiner waits kJoinerDelaySeconds so that the owner gets there
  // first in the usual case.
  if (roomOwner) session.LoadScene(waitingRoomScene, true);
  else StartCoroutine(DelaySceneLoadRoutine());
}

en::Routine RaceLoader::DelaySceneLoadRoutine() {
  co_await en::WaitForSeconds{kJoinerDelaySeconds};
  session.LoadScene(waitingRoomScene, true);
}

void RaceLoader::OnDisconnected(rt::DisconnectCause cause) {
  en::Log::Error(std::string("RaceLoader disconnected: ") + std::string(rt::ToString(cause)));
  // A disconnect the client asked for itself is not a failure and must not raise the popup.
  if (cause != rt::DisconnectCause::DisconnectByClientLogic) OnConnectionFailed();
}

void RaceLoader::Fail(const std::string& kind) {
  // Several callbacks can report the same breakdown; the first kind wins and the later ones are
  // dropped.
  if (failed) return;
  failed = true;
  session.FailBackToMenu(kind, {"RaceLoader", "WaitingRoomScene"});
}

void RaceLoader::OnConnectionFailed() { Fail("MMERROR"); }

// The code is ignored: every dead room shows the same error.
void RaceLoader::OnRoomDead(const std::string&) { Fail("MMTIMEOUT"); }

void RaceLoader::OnApplicationPause(bool paused) { session.ApplicationPaused(paused); }

}  // namespace multiplayer
