/*
 * Gives room code a single place to ask for player data, popups and scene changes. Most methods
 * call the matching hook when one is set and otherwise fall back to the running game's services or
 * the engine. The methods are const and the session can be copied, which the failure path uses to
 * finish its work after the caller has moved on.
 */
#include "multiplayer/room_session.h"

#include "core/debug_mode.h"
#include "core/game_controller.h"
#include "multiplayer/player_attributes.h"
#include "core/restarter.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/realtime/realtime_client.h"
#include "race/race_server_link.h"
#include "server_api/user_attributes.h"
#include "services/velkor_player.h"

namespace multiplayer {

namespace en = platform::engine;

// The hook wins, then the game controller's matchmaking data; with neither, the line-up is empty.
services::MatchmakingStartData RoomSession::LineUp() const {
  if (lineUp) return lineUp();
  if (auto* game = core::GameController::Instance())
    if (auto data = game->MatchmakingUsersData()) return *data;
  return {};
}

bool RoomSession::TestMode() const { return inTestMode ? inTestMode() : core::DebugMode::InTestMode(); }

std::string RoomSession::PlayerName() const { return playerName ? playerName() : services::Velkor::Player::Name(); }

std::int32_t RoomSession::UserId() const {
  if (userId) return userId();
  return server ? server->UserId() : 0;
}

int RoomSession::RaceVictory() const {
  if (raceVictory) return raceVictory();
  auto attrs = PlayerAttributes();
  return attrs ? attrs->raceVictory() : 0;
}

// Exactly one of three routes handles the request, so `onOk` is moved at most once.
void RoomSession::CastDisconnectPopup(const std::string& kind, std::function<void()> onOk) const {
  if (castDisconnectPopup) {
    castDisconnectPopup(kind, std::move(onOk));
    return;
  }
  if (auto* caster = ui::popups::IDisconnectPopupCaster::Current()) {
    ui::popups::DisconnectPopupData data;
    // Only the exact text "MMTIMEOUT" selects the timeout wording; any other kind shows the
    // general error.
    const bool timeout = kind == "MMTIMEOUT";
    data._disconnectTitle = timeout ? ui::popups::DisonnectTitle::MMTIMEOUT : ui::popups::DisonnectTitle::MMERROR;
    data._disconnectNote = timeout ? ui::popups::DisonnectNote::MMTIMEOUT : ui::popups::DisonnectNote::MMERROR;
    data._disconnectBtn = ui::popups::DisonnectBtn::OK;
    data.btCallback = std::move(onOk);
    caster->CastDisconnectPopup(data, 0.0f);
    return;
  }
  en::Log::Error("Connection-lost popup (" + kind + ")");
  // With nobody to show a popup, the confirmation runs at once, so the flow behind it is not left
  // waiting for a press.
  if (onOk) onOk();
}

void RoomSession::LoadScene(const std::string& scene, bool additive) const {
  if (loadScene) return loadScene(scene, additive);
  en::SceneManager::LoadScene(scene, additive ? en::LoadSceneMode::Additive : en::LoadSceneMode::Single);
}

void RoomSession::UnloadScene(const std::string& scene) const {
  if (unloadScene) return unloadScene(scene);
  en::SceneManager::UnloadSceneAsync(scene);
}

bool RoomSession::IsSceneLoaded(const std::string& scene) const {
  if (isSceneLoaded) return isSceneLoaded(scene);
  return en::SceneManager::IsSceneLoaded(scene);
}

std::string RoomSession::ActiveSceneName() const {
  if (activeSceneName) return activeSceneName();
  return en::SceneManager::GetActiveScene().Name();
}

void RoomSession::SoftRestart() const {
  if (softRestart) softRestart();
  else core::Restarter::GoToStartScene();
}

// Has no fallback: without the hook the call does nothing.
void RoomSession::BackToMenu() const {
  if (backToMenu) backToMenu();
}

void RoomSession::FailBackToMenu(const std::string& kind, std::vector<std::string> scenes) const {
  // The room is left before the popup appears, not when it is confirmed.
  if (client && client->InRoom()) client->LeaveRoom(false);
  // The callback may run long after this call, so it keeps its own copy of the hooks. The client
  // and server pointers are copied as they are and must still be valid then.
  RoomSession s = *this;
  CastDisconnectPopup(kind, [s, scenes = std::move(scenes)] {
    if (s.server) s.server->Leave();
    s.BackToMenu();
    for (const std::string& scene : scenes)
      if (s.IsSceneLoaded(scene)) s.UnloadScene(scene);
    // Asked after the menu call and the unload requests, so "TempScene" is added only if the race
    // scene is still the active one.
    if (s.ActiveSceneName() == "RaceScene") s.LoadScene("TempScene", true);
  });
}

void RoomSession::ApplicationPaused(bool paused) const {
  if (paused) {
    // A master alone in the list stays in the room, with two or more players it leaves; a client
    // that is not the master stays too. Resuming restarts in every case.
    if (client && client->IsMasterClient() && client->InRoom() && client->PlayerList().size() > 1)
      client->LeaveRoom(false);
    return;
  }
  SoftRestart();
}

}  // namespace multiplayer
