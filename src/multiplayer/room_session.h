#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/services/matchmaking_start_data.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace race {
class IRaceServerLink;
}
namespace services {
class Settings;
}

namespace multiplayer {

// What the loader scenes share with the game around them: the room service,
// the game-server room, the line-up and the ways back to the menu. Defaults
// read the facades; tests and headless runs give their own.
struct RoomSession {
  platform::realtime::IRealtimeClient* client = nullptr;
  race::IRaceServerLink* server = nullptr;
  services::Settings* settings = nullptr;
  std::function<services::MatchmakingStartData()> lineUp;
  std::function<bool()> inTestMode;
  std::function<std::string()> playerName;
  std::function<std::int32_t()> userId;
  std::function<int()> raceVictory;
  // The connection-lost popup: its kind ("MMERROR", "MMTIMEOUT") and its
  // button's action. Default: logged, and the action runs at once.
  std::function<void(const std::string& kind, std::function<void()> onOk)> castDisconnectPopup;
  // Matchmaking removal and back to the main menu.
  std::function<void()> backToMenu;
  std::function<void()> softRestart;
  // Scene loads; default: the scene manager (additive or single).
  std::function<void(const std::string& scene, bool additive)> loadScene;
  std::function<void(const std::string& scene)> unloadScene;
  std::function<bool(const std::string& scene)> isSceneLoaded;
  std::function<std::string()> activeSceneName;

  services::MatchmakingStartData LineUp() const;
  bool TestMode() const;
  std::string PlayerName() const;
  std::int32_t UserId() const;
  int RaceVictory() const;
  void CastDisconnectPopup(const std::string& kind, std::function<void()> onOk) const;
  void LoadScene(const std::string& scene, bool additive) const;
  void UnloadScene(const std::string& scene) const;
  bool IsSceneLoaded(const std::string& scene) const;
  std::string ActiveSceneName() const;
  void SoftRestart() const;
  void BackToMenu() const;
  // Leaves the room and shows the connection-lost popup of `kind`; its
  // button leaves the search, goes back to the menu, unloads whichever of
  // `scenes` are loaded and leaves a race scene for the showroom.
  void FailBackToMenu(const std::string& kind, std::vector<std::string> scenes) const;
  // Paused, a master with others in its room leaves it so the race goes on
  // without it; resumed, the game restarts softly.
  void ApplicationPaused(bool paused) const;
};

// How the loaders log a flag.
inline const char* FlagText(bool b) { return b ? "True" : "False"; }

}  // namespace multiplayer
