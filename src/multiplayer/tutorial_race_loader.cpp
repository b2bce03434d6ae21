/*
 * Takes the tutorial from an offline client to the race scene through a chain of callbacks. Start
 * switches the client to offline mode, OnConnectedToMaster leads to a room being created, and
 * OnJoinedRoom loads the level. A refused create or join goes through Retry, which repeats the
 * same request on the next frame until the shared try counter runs out. Stage reports the progress
 * along the way.
 */
#include "multiplayer/tutorial_race_loader.h"

#include "core/player_prefs_helper.h"
#include "multiplayer/room_session.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/realtime/realtime_client.h"
#include "services/settings.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;

void TutorialRaceLoader::Inject(const en::DiContainer& container) {
  // With no settings bound in the container, a pointer set beforehand stays in place.
  if (auto* settings = container.TryResolve<services::Settings>()) _settings = settings;
}

void TutorialRaceLoader::Start() {
  core::PlayerPrefsHelper::SetInt("tutorFalls", 0);
  core::PlayerPrefsHelper::SetInt("visualCarId", 0);
  core::PlayerPrefsHelper::SetInt("visualCarColor", 0);
  if (!client) return;
  // Listening starts before offline mode is switched on, so the callbacks that follow from it
  // reach this loader.
  subscriptions_ += client->Listen(this);
  client->SetOfflineMode(true);
  en::Log::Info(std::string(FlagText(client->IsConnected())) + " " + FlagText(client->IsConnectedAndReady()) + " " +
                FlagText(client->IsMasterClient()));
  // Gives a name such as "0.531234": a random number with six decimals.
  roomName = std::to_string(en::Random::Range(0.0f, 1.0f));
  if (_settings) _settings->SetAreBotsEnabled(true);
  Stage("TutorialRaceLoader/Start");
}

void TutorialRaceLoader::OnDisable() { subscriptions_.Clear(); }

void TutorialRaceLoader::Stage(const std::string& stage) {
  if (castTutorialPrepare) castTutorialPrepare(stage);
  else en::Log::Info("Tutorial prepare: " + stage);
}

void TutorialRaceLoader::OnConnectedToMaster() {
  Stage("TutorialRaceLoader/OnConnectedToMaster");
  client->SetAutomaticallySyncScene(false);
  QuickStart();
}

void TutorialRaceLoader::QuickStart() {
  // The flag is set when a create has been requested, not when it succeeds, so a repeated
  // connection callback does not ask for a second room. Retries call CreateRoom directly and are
  // not stopped by it.
  if (roomHasCreated) return;
  client->SetNickName(playerName);
  CreateRoom();
}

void TutorialRaceLoader::CreateRoom() {
  Stage("TutorialRaceLoader/CreateRoom code");
  en::Log::Info("Creating room " + roomName);
  rt::RoomOptions options;
  options.maxPlayers = 3;
  options.playerTtlMs = 100;
  options.isVisible = false;
  options.isOpen = true;
  options.cleanupCacheOnLeave = false;
  // Creates and joins draw on the same counter, so mixing them does not extend the limit.
  ++roomTries;
  client->CreateRoom(roomName, options);
  roomHasCreated = true;
}

void TutorialRaceLoader::JoinRoom() {
  ++roomTries;
  const bool sent = client->JoinRoom(roomName);
  en::Log::Info("Join " + roomName + (sent ? " sent" : " not sent"));
}

void TutorialRaceLoader::Retry(bool create) {
  // Tries are counted as they are made, so the limit of 10 covers the first request and nine
  // retries; the tenth refusal ends here.
  if (roomTries >= MAX_ROOM_TRIES) {
    en::Log::Error("TutorialRaceLoader: the room cannot be made; giving up after " + std::to_string(roomTries) +
                   " tries");
    if (onRoomFailed) {
      onRoomFailed();
    } else {
      // The race loader's way out of an exhausted create: the matchmaking
      // popup, whose button starts the game over.
      RoomSession session;
      // The lambda holds its own copy of the session, since the local one is gone by the time the
      // popup's button may be pressed.
      session.CastDisconnectPopup("MMERROR", [session] { session.SoftRestart(); });
    }
    return;
  }
  StartCoroutine(RetryNextFrame(create));
}

en::Routine TutorialRaceLoader::RetryNextFrame(bool create) {
  // Waiting a frame keeps a refusal reported from inside the request itself from recursing through
  // Retry.
  co_await en::NextFrame{};
  if (create) CreateRoom();
  else JoinRoom();
}

void TutorialRaceLoader::OnCreateRoomFailed(rt::ErrorCode code, const std::string& message) {
  Stage("TutorialRaceLoader/OnCreateRoomFailed code = " + std::to_string(static_cast<int>(code)) +
        ", msg = " + message);
  en::Log::Info("Failed to create room... trying again");
  Retry(true);
}

void TutorialRaceLoader::OnJoinRoomFailed(rt::ErrorCode code, const std::string& message) {
  Stage("TutorialRaceLoader/OnJoinRoomFailed code = " + std::to_string(static_cast<int>(code)) +
        ", msg = " + message);
  Retry(false);
}

void TutorialRaceLoader::OnJoinedRoom() {
  Stage("TutorialRaceLoader/OnJoinedRoom");
  en::Log::Info("Joined the tutorial room");
  StartCoroutine(LoadLevel());
}

en::Routine TutorialRaceLoader::LoadLevel() {
  Stage("TutorialRaceLoader/LoadLevel");
  en::Log::Info("Loading RaceScene");
  client->LoadLevel("RaceScene");
  co_await en::NextFrame{};
}

}  // namespace multiplayer
