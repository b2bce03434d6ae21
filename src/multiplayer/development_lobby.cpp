/*
 * Runs a development lobby from three components that share no state directly: one stores the
 * nickname and bots switch, one finds or creates a room, and one loads the waiting scene after
 * joining. The room search is driven by realtime callbacks: a random join comes first, and each
 * refusal goes through Retry, which schedules a CreateRoom or gives up.
 */
#include "multiplayer/development_lobby.h"

#include "core/player_prefs_helper.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_manager.h"
#include "platform/realtime/realtime_client.h"
#include "services/settings.h"

namespace multiplayer {

void LobbyManager::Inject(const platform::engine::DiContainer& container) {
  if (auto* settings = container.TryResolve<services::Settings>()) _settings = settings;
}

namespace en = platform::engine;
namespace rt = platform::realtime;

// ---- nickname and bots

void LobbyManager::Start() {
  en::Application::SetTargetFrameRate(60);
  OnToggleValueChanged();
  nickname = core::PlayerPrefsHelper::GetString("Nickname", "Player");
}

// Copies the switch into the settings. Start calls it too, so the initial value reaches them
// without a click, provided Inject has already supplied them.
void LobbyManager::OnToggleValueChanged() {
  if (_settings) _settings->SetAreBotsEnabled(toggle);
}

void LobbyManager::SetNickname() {
  // An empty string also gives npos, so empty and whitespace-only names are both treated as blank.
  const bool blank = nickname.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank) nickname = "Player";
  else if (client) client->SetNickName(nickname);
  core::PlayerPrefsHelper::SetString("Nickname", nickname);
}

// ---- quick start

void LobbyController::OnEnable() {
  if (client) subscriptions_ += client->Listen(this);
}

void LobbyController::OnDisable() { subscriptions_.Clear(); }

void LobbyController::ShowQuickStart(bool show) {
  if (auto* b = _quickStartButton.Get()) b->SetActive(show);
  if (auto* b = _quickCancelButton.Get()) b->SetActive(!show);
}

void LobbyController::OnConnectedToMaster() {
  if (client) client->SetAutomaticallySyncScene(true);
  if (auto* b = _quickStartButton.Get()) b->SetActive(true);
}

void LobbyController::OnDisconnected(rt::DisconnectCause) {
  if (auto* b = _quickStartButton.Get()) b->SetActive(false);
}

void LobbyController::QuickStart() {
  ShowQuickStart(false);
  // Each quick start gets a fresh budget, whatever the previous search used up.
  roomTries = 0;
  if (client) client->JoinRandomRoom();
}

void LobbyController::QuickCancel() {
  ShowQuickStart(true);
  if (client && client->InRoom()) client->LeaveRoom(false);
}

void LobbyController::CreateRoom() {
  ++roomTries;
  // Drawn anew on each try, so a retry is not tied to the name just refused.
  const int number = en::Random::Range(0, 10000);
  rt::RoomOptions options;
  options.isVisible = true;
  options.isOpen = true;
  options.cleanupCacheOnLeave = false;
  options.maxPlayers = _roomSize;
  en::Log::Info("Creating room " + std::to_string(number));
  if (client) client->CreateRoom("Room" + std::to_string(number), options);
}

void LobbyController::Retry() {
  // Only CreateRoom raises the counter, so the failed random join costs nothing: it arrives here
  // with 0, and the tenth refused creation arrives with 10 and stops the search.
  if (roomTries >= MAX_ROOM_TRIES) {
    en::Log::Error("LobbyController: no room after " + std::to_string(roomTries) + " tries");
    ShowQuickStart(true);
    return;
  }
  StartCoroutine(CreateNextFrame());
}

en::Routine LobbyController::CreateNextFrame() {
  // Resuming a frame later keeps the new request out of the callback that reported the failure.
  co_await en::NextFrame{};
  CreateRoom();
}

void LobbyController::OnJoinRandomFailed(rt::ErrorCode, const std::string& message) {
  en::Log::Info("Failed to join room... trying again " + message);
  Retry();
}

void LobbyController::OnCreateRoomFailed(rt::ErrorCode, const std::string&) {
  en::Log::Info("Failed to create room... trying again");
  Retry();
}

// ---- joined

void JoinRoomController::OnEnable() {
  if (client) subscriptions_ += client->Listen(this);
}

void JoinRoomController::OnDisable() { subscriptions_.Clear(); }

void JoinRoomController::OnJoinedRoom() {
  // An unregistered scene name leaves the player in the current scene, still in the room.
  if (en::SceneManager::IsRegistered(waitingRoomScene)) en::SceneManager::LoadScene(waitingRoomScene);
}

}  // namespace multiplayer
