#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/realtime/realtime_callbacks.h"
#include "race/i_game_view.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace server_client {
class TrelkObject;
}
namespace server_api {
class UserAttributes;
}

namespace race {

class GameView;
class IRaceServerLink;

// Runs one race on this client: the ready handshake, the shared start time,
// the local coin score, the finish reports, the result's difficulty update
// and everything that ends a race early. Also the offline tutorial race,
// which starts on the first touch.
class GamePresenter final : public platform::engine::Component, public platform::realtime::RealtimeCallbacks {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  // The master stops waiting for "raceReady" after this much real time.
  static constexpr float READY_TIMEOUT_SECONDS = 30.0f;
  static constexpr float READY_POLL_SECONDS = 0.2f;
  // A "StartTime" is a start only near the room clock: written a moment ago
  // (a few seconds behind it at most) and no further ahead than the
  // countdown. Any other value is ignored, and the master writes its own.
  static constexpr double START_TIME_PAST_SECONDS = 5.0;
  static constexpr double START_TIME_AHEAD_SECONDS = 4.0;

  // ---- scene wiring
  Ref<GameView> gameView;
  IGameView* _gameView = nullptr;  // the scene's GameView unless a test gives another
  platform::realtime::IRealtimeClient* client = nullptr;
  IRaceServerLink* server = nullptr;
  // The standings' local progress; 0 without standings.
  std::function<float()> localProgress;
  // The race's connection-lost popup; its button soft-restarts. Default: logs
  // and soft-restarts.
  std::function<void(const std::string& kind)> castDisconnectPopup;
  // The soft restart. Default: core::Restarter::GoToStartScene.
  std::function<void()> softRestart;
  // The player's attribute model; default: the main facade's, once loaded.
  std::function<std::shared_ptr<server_api::UserAttributes>()> playerAttributes;

  // ---- state
  std::vector<Ref<platform::engine::Transform>> Players;
  bool _isGameStarted = false;
  double _startTime = 0.0;
  int Score = 0;
  bool inTutorial = false;
  bool finished = false;
  std::int64_t startTs = 0;
  bool hasSomeoneFinished = false;
  float progress = 0.0f;
  int userFallCount = 0;
  bool canStartTutor = false;
  bool disonnected = false;
  bool tutorialStarted = false;
  bool waitTutorEventTrigger = false;
  int placeOld = 4;

  // ---- operations
  void AddCoin();
  void OnLoadComplete();
  void AllowTutor();
  void OnUserFinished(int expTotal, int place);
  void StartRound();
  bool CheckReady() const;
  void Finish(int userId);
  void ChangeToBotsTags();
  // Retags a car "Bot" and gives it the bots' driver.
  void DriveAsBot(platform::engine::GameObject& carObject);
  static void SetTagRecursively(platform::engine::GameObject* obj, const std::string& tag);
  void GoToStartScene();
  void CastDisconnectPopup();
  // The connection-lost popup of a kind: "RACE", or "MMERROR" (room death
  // before the start, readiness given up).
  void CastPopup(const std::string& kind);
  // The race's start time once taken (the first "StartTime" only).
  bool CountdownStarted() const { return countdownStarted_; }
  // The room's "StartTime" when it is a plausible start on the room clock.
  std::optional<double> PlausibleStartTime() const;
  bool ReadyPollRunning() const { return readyPoll_.IsRunning(); }

  // ---- bus handlers
  void GameExit(IGameCommand* command);
  void OnFinish(const std::string& name, int userId);
  void GameStateChange(bool started);
  void OnLocalClientBecomeMaster();
  void PlayerIsFinished(const std::string& name);
  void OnConnectionFailed();
  void OnRoomDead(const std::string& errorCode);

  // ---- realtime callbacks
  void OnRoomPropertiesUpdate(const platform::realtime::Properties& changed) override;
  void OnDisconnected(platform::realtime::DisconnectCause cause) override;
  void OnConnectedToMaster() override;
  void OnPlayerLeftRoom(const platform::realtime::Player& player) override;

  void OnApplicationPause(bool paused) override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  platform::engine::Routine ReadyPoll();
  platform::engine::Routine TutorialOpener();
  void TakeStartTime();
  void StartReadyPoll();
  std::int32_t UserId() const;
  std::shared_ptr<server_api::UserAttributes> PlayerAttributes() const;
  // `stage` follows the steps for a caller that reports a failure.
  void CastLevelFinish(const std::string& type, const std::string& reason, int expTotal, int place,
                       int* stage = nullptr);
  bool IsMaster() const;

  platform::engine::RoutineHandle readyPoll_;
  bool countdownStarted_ = false;
  platform::engine::Subscriptions subscriptions_;
  bool roomDeadHandled_ = false;
};

}  // namespace race
