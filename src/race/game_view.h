#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_finish_data.h"
#include "interfaces/services/matchmaking_start_data.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "race/i_game_view.h"
#include "race/race_result.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace server_client {
class TrelkObject;
}

namespace race {

class GamePresenter;
class IRaceServerLink;
class UiRace;
class UiResults;
class UiResultPersonal;

// The race scene's view: the countdown from the shared start time, the HUD,
// the results table as the server reports each racer, the personal result,
// the tutorial's finish and the exit from the race.
class GameView final : public platform::engine::Component, public IGameView {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;

  // ---- scene wiring
  Ref<platform::engine::GameObject> _notificationText;
  Ref<platform::engine::GameObject> _light;
  Ref<UiRace> uiRace;
  Ref<UiResults> uiResults;
  Ref<UiResultPersonal> uiResultPersonal;
  Ref<GamePresenter> gamePresenter;
  platform::realtime::IRealtimeClient* client = nullptr;
  IRaceServerLink* server = nullptr;
  std::function<float()> localProgress;
  // Builds the exit command for a delay (the realtime side supplies it).
  std::function<std::unique_ptr<IGameCommand>(float delay)> makeExitCommand;
  // The attribute model's race victories and best points.
  std::function<int()> raceVictory;
  std::function<void(int)> setRaceVictory;
  std::function<int()> bestExp;
  // Whether the player's data is complete, so the menu can come up after the
  // tutorial. Default: the main facade's answer (without one, a headless
  // race, it is).
  std::function<bool()> playerDataLoaded;
  // The soft restart. Default: core::Restarter::GoToStartScene.
  std::function<void()> softRestart;

  // ---- state
  std::vector<RaceResult> raceResults;
  services::MatchmakingStartData matchmakingStartData;
  bool isTutorial = false;
  bool sceneShowed = false;
  std::optional<RaceResult> _raceResult;
  std::optional<core::GameFinishData> _gameFinishData;
  // The personal result has been applied (difficulty, victories) this race.
  bool resultApplied = false;
  int countdownStarts = 0;

  // IGameView
  platform::engine::Routine TimerRoutine(double startTime) override;
  void Finish(const std::string& name) override;

  void ShowStartView();
  void HideStartView();
  void HideRaceUi();
  void ShowTapView();
  void HideTapView();
  void ShowReleaseView();
  void HideReleaseView();
  void ShowGoodLuckView();
  void TutorialFinish(const std::string& place);
  void Exit(float delay);
  void ExitButton() { Exit(0.0f); }
  // The matchmaking screen's closing animation has ended: its views go.
  static void OnMMAnimFinished();

  void OnGameFinish(const std::shared_ptr<server_client::TrelkObject>& data);
  void OnPlayerFinished(const std::shared_ptr<server_client::TrelkObject>& data);
  void AddRaceResult(const RaceResult& result);
  void SetGameFinishData(const core::GameFinishData& data);
  void OnUserLeftRoom(const std::string& errorCode, int userID);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void BuildResult();
  void TutorialExit(bool closeWindow);
  void RaiseExit(float delay);
  platform::engine::Routine ProgressRoutine();
  platform::engine::Routine GoodLuckRoutine();
  static platform::engine::Routine TutorialExitRoutine(Ref<GameView> view);
  int UserId() const;
  platform::engine::Subscriptions subscriptions_;
  std::unique_ptr<IGameCommand> exitCommand_;
};

}  // namespace race
