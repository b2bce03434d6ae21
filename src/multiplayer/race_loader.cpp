#include "multiplayer/race_loader.h"

#include <algorithm>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_manager.h"
#include "platform/realtime/realtime_client.h"
#include "race/race_server_link.h"
#include "services/settings.h"
#include "services/settings.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;
using core::EventController;
using core::EventMessage;

namespace {
const char* Flag(bool b) { return b ? "True" : "False"; }
}  // namespace

// ---- race loader

std::string RaceLoader::RoomNameFor(const std::string& lineUpRoomName, bool testMode) {
  return testMode ? "dev_" + lineUpRoomName : lineUpRoomName;
}

void RaceLoader::Inject(const platform::engine::DiContainer& container) {
  if (auto* settings = container.TryResolve<services::Settings>()) session.settings = settings;
}

void RaceLoader::Start() {
  rt::IRealtimeClient* client = session.client;
  if (!client) return;
  client->AddCallbackTarget(this);
  registered_ = true;
  client->SetLocalPlayerProperties({{"ready", false}, {"raceReady", false}});
  roomEnterTryCounter = kRoomEnterTries;
  client->SetOfflineMode(false);
  en::Log::Info(std::string("RaceLoaderStart state ") + Flag(client->IsConnected()) + " " +
                Flag(client->IsConnectedAndReady()) + " " + Flag(client->IsMasterClient()));
  const services::MatchmakingStartData lineUp = session.LineUp();
  roomName = RoomNameFor(lineUp.roomName, session.TestMode());
  roomOwner = lineUp.roomOwner;
  roomTicket = lineUp.roomTicket;
  en::Log::Error(std::string("Is owner = ") + Flag(roomOwner));
  if (session.settings) session.settings->SetAreBotsEnabled(true);
  EventController::AddListener<&RaceLoader::OnConnectionFailed>(EventMessage::OnDisconnect, this);
  if (session.server)
    session.server->onRoomDead = [ref = en::WeakRef<RaceLoader>(this)](const std::string& code) {
      if (auto* self = ref.Get()) self->OnRoomDead(code);
    };
  subscribed_ = true;
}

void RaceLoader::OnDisable() {
  if (registered_ && session.client) session.client->RemoveCallbackTarget(this);
  registered_ = false;
  if (subscribed_) {
    EventController::RemoveListener<&RaceLoader::OnConnectionFailed>(EventMessage::OnDisconnect, this);
    if (session.server) session.server->onRoomDead = nullptr;
  }
  subscribed_ = false;
}

void RaceLoader::OnConnectedToMaster() {
  en::Log::Info("Connected to master");
  session.client->SetAutomaticallySyncScene(true);
  QuickStart();
}

void RaceLoader::QuickStart() {
  if (started) return;
  const std::string name = session.PlayerName();
  session.client->SetNickName(name);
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
  options.customRoomProperties = {{"startPlace0", 0}, {"startPlace1", 0}, {"startPlace2", 0}, {"startPlace3", 0},
                                  {"StartTime", 999},  {"MasterId", 0},    {"raceReady", false}, {"ready", false}};
  options.customRoomPropertiesForLobby = {"startPlace0", "startPlace1", "startPlace2", "startPlace3",
                                          "StartTime",   "MasterId",    "raceReady",   "ready"};
  session.client->CreateRoom(roomName, options);
}

void RaceLoader::JoinRoom() {
  const bool sent = session.client->JoinRoom(roomName);
  en::Log::Info("Join room " + roomName + " " + Flag(sent));
}

void RaceLoader::OnCreateRoomFailed(rt::ErrorCode, const std::string& message) {
  if (failed) return;
  if (roomEnterTryCounter <= 0) return OnConnectionFailed();
  --roomEnterTryCounter;
  en::Log::Info("Failed to create room... trying again " + message);
  StartCoroutine(RecreateRoom());
}

void RaceLoader::OnJoinRoomFailed(rt::ErrorCode, const std::string& message) {
  if (failed) return;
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
  if (roomOwner) session.LoadScene(waitingRoomScene, true);
  else StartCoroutine(DelaySceneLoadRoutine());
}

en::Routine RaceLoader::DelaySceneLoadRoutine() {
  co_await en::WaitForSeconds{kJoinerDelaySeconds};
  session.LoadScene(waitingRoomScene, true);
}

void RaceLoader::OnDisconnected(rt::DisconnectCause cause) {
  en::Log::Error(std::string("RaceLoader disconnected: ") + std::string(rt::ToString(cause)));
  if (cause != rt::DisconnectCause::DisconnectByClientLogic) OnConnectionFailed();
}

void RaceLoader::Fail(const std::string& kind) {
  if (failed) return;
  failed = true;
  if (session.client && session.client->InRoom()) session.client->LeaveRoom(false);
  RoomSession s = session;
  session.CastDisconnectPopup(kind, [s] {
    if (s.server) s.server->Leave();
    s.BackToMenu();
    if (s.IsSceneLoaded("RaceLoader")) s.UnloadScene("RaceLoader");
    if (s.IsSceneLoaded("WaitingRoomScene")) s.UnloadScene("WaitingRoomScene");
    if (s.ActiveSceneName() == "RaceScene") s.LoadScene("TempScene", true);
  });
}

void RaceLoader::OnConnectionFailed() { Fail("MMERROR"); }

void RaceLoader::OnRoomDead(const std::string&) { Fail("MMTIMEOUT"); }

void RaceLoader::OnApplicationPause(bool paused) {
  rt::IRealtimeClient* client = session.client;
  if (paused) {
    if (client && client->IsMasterClient() && client->InRoom() && client->PlayerList().size() > 1)
      client->LeaveRoom(false);
    return;
  }
  session.SoftRestart();
}

// ---- connection

bool NetworkController::CanUseOfflineMode() const {
  for (const auto& u : session.LineUp().users)
    if (!u.isBot && u.id != session.UserId()) return false;
  return true;
}

void NetworkController::Start() {
  _connectedToMaster = false;
  if (session.client) {
    session.client->AddCallbackTarget(this);
    registered_ = true;
  }
  connecting_ = StartCoroutine(ConnectingRoutine());
}

void NetworkController::OnDisable() {
  if (registered_ && session.client) session.client->RemoveCallbackTarget(this);
  registered_ = false;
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
    client->SetOfflineMode(true);
    co_return;
  }
  while (!_connectedToMaster) {
    en::Log::Warning("Connect to master server...");
    client->ConnectUsingSettings();
    co_await en::WaitForSeconds{2.0f};
  }
  en::Log::Warning(std::string("NETWORK STATE = ") + Flag(client->IsConnected()) + " " +
                   Flag(client->IsConnectedAndReady()) + " " + Flag(client->IsMasterClient()) + " " +
                   Flag(_connectedToMaster));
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

// ---- waiting room

int WaitingRoomController::GetPlayersCount() const {
  const auto users = session.LineUp().users;
  return static_cast<int>(std::count_if(users.begin(), users.end(), [](const auto& u) { return !u.isBot; }));
}

void WaitingRoomController::Start() {
  rt::IRealtimeClient* client = session.client;
  _playersCount = GetPlayersCount();
  if (!client) return;
  en::Log::Error(std::string("Is master client = ") + Flag(client->IsMasterClient()));
  client->SetSendRate(10);
  client->SetSerializationRate(10);
  if (session.IsSceneLoaded("RaceLoader")) session.UnloadScene("RaceLoader");
  client->SetLocalPlayerProperties({{"ready", true}, {"raceReady", false}});
  client->AddCallbackTarget(this);
  registered_ = true;
  EventController::AddListener<&WaitingRoomController::OnConnectionFailed>(EventMessage::OnDisconnect, this);
  if (session.server)
    session.server->onRoomDead = [ref = en::WeakRef<WaitingRoomController>(this)](const std::string& code) {
      if (auto* self = ref.Get()) self->OnRoomDead(code);
    };
  subscribed_ = true;
  if (client->IsMasterClient()) {
    SetPlaces();
    StartCoroutine(WaitForPlayers());
  }
}

void WaitingRoomController::OnDisable() {
  if (registered_ && session.client) session.client->RemoveCallbackTarget(this);
  registered_ = false;
  if (subscribed_) {
    EventController::RemoveListener<&WaitingRoomController::OnConnectionFailed>(EventMessage::OnDisconnect, this);
    if (session.server) session.server->onRoomDead = nullptr;
  }
  subscribed_ = false;
}

void WaitingRoomController::SetPlaces() {
  rt::IRealtimeClient* client = session.client;
  if (!client || !client->CurrentRoom()) return;
  std::vector<int> order{0, 1, 2, 3};
  if (session.RaceVictory() > 1) order = SetPositions();
  const auto users = session.LineUp().users;
  rt::Properties changes;
  for (std::size_t i = 0; i < users.size() && i < 4; ++i)
    changes["startPlace" + std::to_string(i)] = static_cast<std::int32_t>(i < order.size() ? order[i] : i);
  changes["MasterId"] = session.UserId();
  client->SetRoomProperties(changes);
}

std::vector<int> WaitingRoomController::SetPositions() const {
  const auto users = session.LineUp().users;
  std::vector<PlaceHelper> list;
  for (std::size_t i = 0; i < users.size(); ++i)
    if (!users[i].isBot) list.push_back({users[i].exp, static_cast<std::int32_t>(i), 0.0f});
  std::stable_sort(list.begin(), list.end(), [](const PlaceHelper& a, const PlaceHelper& b) { return a.exp < b.exp; });
  for (std::size_t i = 0; i < users.size(); ++i)
    if (users[i].isBot) list.push_back({users[i].exp, static_cast<std::int32_t>(i), 0.0f});
  for (std::size_t a = 0; a < list.size(); ++a)
    list[a].place = static_cast<float>(a) * 0.4f + en::Random::Range(-0.85f, 0.85f);
  std::stable_sort(list.begin(), list.end(),
                   [](const PlaceHelper& a, const PlaceHelper& b) { return a.place > b.place; });
  std::vector<int> out;
  for (const auto& p : list) out.push_back(p.ind);
  return out;
}

bool WaitingRoomController::CheckReady() const {
  rt::IRealtimeClient* client = session.client;
  if (!client || !client->CurrentRoom()) return false;
  const auto players = client->PlayerList();
  for (const rt::Player* p : players) {
    auto it = p->customProperties.find("ready");
    if (it == p->customProperties.end()) return false;
    auto v = rt::ValueAs<bool>(it->second);
    if (!v || !*v) return false;
  }
  return static_cast<int>(players.size()) == _playersCount;
}

en::Routine WaitingRoomController::WaitForPlayers() {
  auto ready = [this] { return CheckReady(); };
  co_await en::WaitUntil(ready);
  StartGame();
}

void WaitingRoomController::StartGame() {
  if (_startingGame || !session.client || !session.client->IsMasterClient()) return;
  _startingGame = true;
  core::CoroutineController::StartCoroutine(LoadLevel(session.client));
}

// Outlives the waiting room, which the load replaces; owns nothing of it.
en::Routine WaitingRoomController::LoadLevel(rt::IRealtimeClient* client) {
  en::Log::Info("The race scene starts");
  client->SetRoomOpen(false);
  client->LoadLevel("RaceScene");
  co_await en::NextFrame{};
}

void WaitingRoomController::Fail(const std::string& kind) {
  if (failed_) return;
  failed_ = true;
  if (session.client && session.client->InRoom()) session.client->LeaveRoom(false);
  RoomSession s = session;
  session.CastDisconnectPopup(kind, [s] {
    if (s.server) s.server->Leave();
    s.BackToMenu();
    if (s.IsSceneLoaded("WaitingRoomScene")) s.UnloadScene("WaitingRoomScene");
    if (s.ActiveSceneName() == "RaceScene") s.LoadScene("TempScene", true);
  });
}

void WaitingRoomController::OnConnectionFailed() { Fail("MMERROR"); }
void WaitingRoomController::OnRoomDead(const std::string&) { Fail("MMTIMEOUT"); }

void WaitingRoomController::OnDisconnected(rt::DisconnectCause cause) {
  if (cause != rt::DisconnectCause::DisconnectByClientLogic) OnConnectionFailed();
}

void WaitingRoomController::OnApplicationPause(bool paused) {
  rt::IRealtimeClient* client = session.client;
  if (paused) {
    if (client && client->IsMasterClient() && client->InRoom() && client->PlayerList().size() > 1)
      client->LeaveRoom(false);
    return;
  }
  session.SoftRestart();
}

void WaitingRoomController::DelayCancel() {
  if (session.client && session.client->InRoom()) session.client->LeaveRoom(false);
  en::SceneManager::LoadScene(_menuSceneIndex);
}

}  // namespace multiplayer
