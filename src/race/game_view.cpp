/*
 * Drives what the player sees of a race, from the countdown to the exit. Finish pushes arrive over
 * the event bus and are read twice, once for the reward and once for a racer's result; the
 * personal screen is built when both halves for the local player are stored, in whichever order
 * they came. That step also reports the outcome to the server link and the presenter. Screens are
 * held by weak reference and looked up at the time of use, so an absent one only skips its
 * drawing. The normal and the tutorial exit both end in RaiseExit.
 */
#include "race/game_view.h"

#include <cmath>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/app_config.h"
#include "core/common_controller.h"
#include "core/coroutine_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "core/restarter.h"
#include "interfaces/ui/menus/i_main_scene_logic.h"
#include "interfaces/ui/popups/i_popup_new_version_service.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/realtime/realtime_client.h"
#include "platform/ui/view.h"
#include "race/game_presenter.h"
#include "race/race_screens.h"
#include "race/race_server_link.h"
#include "race/ui_race.h"
#include "race/ui_result_personal.h"
#include "race/ui_results.h"
#include "server_client/trelk_object.h"
#include "services/analytic_core.h"

namespace race {

namespace en = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;

namespace {
constexpr const char* kCategory = RaceScreens::CATEGORY;
}

void GameView::OnEnable() {
  // Two handlers share one event because a push may carry the reward, a racer's result or both;
  // each handler drops what it can't parse.
  subscriptions_ += EventController::Listen<&GameView::OnGameFinish>(EventMessage::OnGameFinish, this);
  subscriptions_ += EventController::Listen<&GameView::OnPlayerFinished>(EventMessage::OnGameFinish, this);
  subscriptions_ += EventController::Listen<&GameView::HideTapView>(EventMessage::UserTap, this);
  subscriptions_ += EventController::Listen<&GameView::ShowTapView>(EventMessage::TimeStop, this);
  // The server link has to be set before the component is enabled, or departures are not heard.
  // The lambda holds a bare this, which is why OnDisable clears the subscriptions.
  if (server)
    subscriptions_ += server->UserLeft.Connect(
        [this](const std::string& code, std::int32_t id) { OnUserLeftRoom(code, id); });
}

void GameView::OnDisable() { subscriptions_.Clear(); }

void GameView::Start() {
  isTutorial = PlayerPrefsHelper::GetInt("tutor", 0) == 1;
  if (!uiResults) uiResults = pu::View::FindComponent<UiResults>(kCategory, "Results");
  pu::View::ShowView(kCategory, "Race", true);
  if (!uiRace) uiRace = pu::View::FindComponent<UiRace>(kCategory, "Race");
  StartCoroutine(ProgressRoutine());
  if (auto* hud = uiRace.Get()) {
    hud->UpdateExpText("0");
    hud->UpdateProgress(0.0f);
  }
}

en::Routine GameView::ProgressRoutine() {
  while (true) {
    // Real time keeps the bar refreshing five times a second even while the game's time scale is
    // changed.
    co_await en::WaitForSecondsRealtime{0.2f};
    if (auto* hud = uiRace.Get()) hud->UpdateProgress(localProgress ? localProgress() : 0.0f);
  }
}

// Without a server link the local id is 0, so a result with id 0 then counts as the player's own.
int GameView::UserId() const { return server ? server->UserId() : 0; }

// ---- countdown

en::Routine GameView::TimerRoutine(double startTime) {
  ++countdownStarts;
  while (true) {
    // startTime must come from the same clock as now: the room clock with a client, the engine's
    // scaled time without one.
    const double now = client ? client->Time() : en::Time::ScaledTimeAsDouble();
    // Four seconds run from startTime: with startTime 100, t is 4 at 100, 3 at 101 and 0 at 104.
    const double t = static_cast<double>(4.0f) - (now - startTime);
    // Rounding gives 3 while t is from 2.5 up to just under 3.5, so a frame need not hit 3
    // exactly; sceneShowed keeps it to one showing. A routine that begins more than 1.5 seconds
    // after startTime skips the countdown and RaceSceneShowed and goes on to the start.
    if (!sceneShowed && std::round(t) == 3.0) {
      if (auto* hud = uiRace.Get()) hud->StartCountdown(t);
      sceneShowed = true;
      EventController::Invoke(EventMessage::RaceSceneShowed);
    }
    if (t <= 0.0) {
      // The notification object is a precondition of the start: without it the routine ends and
      // GameStateChange is not raised.
      if (!_notificationText) co_return;
      EventController::Invoke(EventMessage::GameStateChange, true);
      _notificationText->SetActive(false);
      if (auto* hud = uiRace.Get()) {
        hud->ShowProgress();
        hud->ShowExp();
      }
      if (auto* table = uiResults.Get()) table->UpdateList(matchmakingStartData.users);
      co_return;
    }
    co_await en::NextFrame{};
  }
}

void GameView::OnMMAnimFinished() {
  pu::View::HideView(kCategory, "MatchMaking", true);
  pu::View::HideView(kCategory, "MatchMakingTop", true);
}

// ---- hints

void GameView::ShowStartView() {
  // Covers a call that comes before Start has found the HUD; Start then keeps the reference set
  // here.
  if (!uiRace) {
    pu::View::ShowView(kCategory, "Race", true);
    uiRace = pu::View::FindComponent<UiRace>(kCategory, "Race");
  }
  if (auto* hud = uiRace.Get()) hud->ShowStartView();
}

void GameView::HideStartView() {
  if (auto* hud = uiRace.Get()) {
    hud->ShowProgress();
    hud->ShowExp();
    hud->HideStartView();
  }
}

void GameView::HideRaceUi() {
  if (auto* hud = uiRace.Get()) {
    hud->HideProgress();
    hud->HideExp();
  }
}

void GameView::ShowTapView() {
  if (auto* hud = uiRace.Get()) hud->ShowTapView();
}
void GameView::HideTapView() {
  if (auto* hud = uiRace.Get()) hud->HideTapView();
}

void GameView::ShowReleaseView() {
  if (auto* hud = uiRace.Get()) hud->ShowReleaseView();
}
void GameView::HideReleaseView() {
  if (auto* hud = uiRace.Get()) hud->HideReleaseView();
}

void GameView::ShowGoodLuckView() { StartCoroutine(GoodLuckRoutine()); }

// The text appears one second after the call and stays for two. The HUD is looked up again after
// each wait because it may have gone meanwhile.
en::Routine GameView::GoodLuckRoutine() {
  co_await en::WaitForSecondsRealtime{1.0f};
  if (auto* hud = uiRace.Get()) hud->ShowGoodLuck();
  co_await en::WaitForSecondsRealtime{2.0f};
  if (auto* hud = uiRace.Get()) hud->HideGoodLuck();
}

// ---- results

void GameView::OnGameFinish(const std::shared_ptr<server_client::TrelkObject>& data) {
  if (!data) return;
  if (auto reward = core::GameFinishData::FromPush(*data)) SetGameFinishData(*reward);
}

void GameView::OnPlayerFinished(const std::shared_ptr<server_client::TrelkObject>& data) {
  if (!data) return;
  if (auto result = RaceResult::FromPush(*data)) AddRaceResult(*result);
}

void GameView::SetGameFinishData(const core::GameFinishData& data) {
  _gameFinishData = data;
  if (_raceResult) BuildResult();
}

// Takes results for any racer: all go to the table, but only the local player's is kept for the
// personal screen.
void GameView::AddRaceResult(const RaceResult& result) {
  raceResults.push_back(result);
  en::Log::Error("Result added");
  if (auto* table = uiResults.Get()) table->AddResult(result);
  if (result.id == UserId()) {
    _raceResult = result;
    if (_gameFinishData) BuildResult();
  }
}

void GameView::BuildResult() {
  // Once per race: a repeated push only updates the table.
  if (resultApplied || !_raceResult || !_gameFinishData) return;
  // Set before the work below, so a nested call stops at the guard and a victory can't be counted
  // twice.
  resultApplied = true;
  uiResultPersonal = pu::View::FindComponent<UiResultPersonal>(kCategory, "ResultsPersonal");
  pu::View::ShowView(kCategory, "ResultsPersonal", true);
  if (auto* personal = uiResultPersonal.Get()) {
    personal->SetPlace(std::to_string(_raceResult->place));
    personal->SetChest(_gameFinishData->chestID);
    personal->SetScore(std::to_string(_raceResult->points));
  }
  // A win needs both the getter and the setter: 4 victories become 5 in the local model, and the
  // server gets the same number if there is a link.
  if (_raceResult->place == 1 && raceVictory && setRaceVictory) {
    const int v = raceVictory() + 1;
    setRaceVictory(v);
    if (server) server->SetUserAttr("raceVictory", v);
  }
  // Only a strictly better score is sent: with a best of 120, 120 points change nothing and 121
  // are reported.
  if (bestExp && server && bestExp() < _raceResult->points) server->SetUserAttr("bestExp", _raceResult->points);
  if (auto* presenter = gamePresenter.Get()) presenter->OnUserFinished(_raceResult->points, _raceResult->place);
}

// Only wires the buttons: the personal screen's button opens the results table, whose button in
// turn exits the race. The callbacks hold weak references because the screens may outlive this
// view.
void GameView::Finish(const std::string&) {
  uiResultPersonal = pu::View::FindComponent<UiResultPersonal>(kCategory, "ResultsPersonal");
  auto* personal = uiResultPersonal.Get();
  if (!personal) return;
  personal->SetBtCallback([ref = Ref<GameView>(this)] {
    GameView* self = ref.Get();
    if (!self) return;
    if (auto* table = self->uiResults.Get()) table->SetButtonState(true);
    pu::View::HideView(kCategory, "ResultsPersonal", true);
    self->uiResults = pu::View::FindComponent<UiResults>(kCategory, "Results");
    pu::View::ShowView(kCategory, "Results", true);
    pu::View::ShowView(kCategory, "ResultsTop", true);
    pu::View::HideView(kCategory, "Race", true);
    if (auto* table = self->uiResults.Get())
      table->SetBtCallback([ref] {
        if (auto* s = ref.Get()) s->Exit(0.0f);
      });
  });
}

// Marks the racer as gone but keeps the row in the table; the player's own departure is ignored.
void GameView::OnUserLeftRoom(const std::string&, int userID) {
  if (userID == UserId()) return;
  for (auto& u : matchmakingStartData.users)
    if (u.id == userID) u.hasLeft = true;
  if (auto* table = uiResults.Get()) table->UpdateList(matchmakingStartData.users);
}

// ---- exits

void GameView::RaiseExit(float delay) {
  // The bus gets a raw pointer, so the member owns the command and keeps it alive until the next
  // exit replaces it. Without a factory no event is raised.
  exitCommand_ = makeExitCommand ? makeExitCommand(delay) : nullptr;
  if (exitCommand_) EventController::Invoke<IGameCommand*>(EventMessage::GameExit, exitCommand_.get());
}

void GameView::Exit(float delay) {
  if (auto* light = _light.Get()) light->SetActive(false);
  if (auto* table = uiResults.Get()) {
    table->SetButtonState(false);
    table->ClearResults();
  }
  HideRaceUi();
  EventController::Invoke(EventMessage::OnRaceExit);
  en::Log::Error("RoomLeave");
  if (server) server->Leave();
  // A leaving master hands the role on before the exit event goes out; alone in the room, there is
  // nobody to hand it to.
  if (client && client->IsMasterClient()) {
    const auto players = client->PlayerList();
    if (players.size() > 1) {
      const int me = client->LocalPlayer() ? client->LocalPlayer()->actorNumber : 0;
      const platform::realtime::Player* next = nullptr;
      // Picks the first listed player with a higher actor number, else the front of the list:
      // among 1, 3 and 4, player 3 hands over to 4, and player 4 to 1.
      for (const auto* p : players)
        if (p->actorNumber > me) {
          next = p;
          break;
        }
      if (!next) next = players.front();
      if (next->actorNumber != me) client->SetMasterClient(next->actorNumber);
    }
  }
  RaiseExit(delay);
}

void GameView::TutorialFinish(const std::string& place) {
  HideRaceUi();
  // Cleared here so that the next Start doesn't take its race for the tutorial.
  PlayerPrefsHelper::SetInt("tutor", 0);
  en::Log::Error("tutor = " + std::to_string(PlayerPrefsHelper::GetInt("tutor", 0)));
  const int score = gamePresenter ? gamePresenter->Score : 0;
  PlayerPrefsHelper::SetInt("tutorScore", score);
  if (!core::AppConfig::tutorialFinishWindow.load()) {
    // The routine is static and gets a weak reference, so if the view goes during the wait it
    // simply does nothing.
    core::CoroutineController::StartFreeCoroutine(TutorialExitRoutine(Ref<GameView>(this)));
    return;
  }
  if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastWindowShown("win");
  uiResultPersonal = pu::View::FindComponent<UiResultPersonal>(kCategory, "ResultsPersonal");
  pu::View::ShowView(kCategory, "ResultsPersonal", true);
  if (auto* personal = uiResultPersonal.Get()) {
    personal->SetPlace(place);
    personal->SetScore(std::to_string(score));
    personal->StartTutorAnim();
    personal->SetBtCallback([ref = Ref<GameView>(this)] {
      if (auto* self = ref.Get()) self->TutorialExit(true);
    });
  }
}

void GameView::TutorialExit(bool closeWindow) {
  // Stays true when there is neither a callback nor a main controller to ask.
  bool dataLoaded = true;
  if (playerDataLoaded) {
    dataLoaded = playerDataLoaded();
  } else if (auto* main = core::MainController::Instance()) {
    dataLoaded = main->MainSceneCanBeLoaded();
  }
  if (!dataLoaded) {
    // The menu needs the profile the tutorial raced without: start over.
    en::Log::Error("Tutorial over without the player's data: soft restart");
    if (softRestart) softRestart();
    else core::Restarter::GoToStartScene();
    return;
  }
  // A disabled app shows the new-version popup instead of leaving, so none of the exit events
  // below are raised.
  if (core::AppConfig::IsInitialized() && core::AppConfig::GetDisabled()) {
    if (auto* common = core::CommonController::Instance()) common->ShowPopup<ui::popups::IPopupNewVersionService>();
    return;
  }
  EventController::Invoke(EventMessage::OnDataHasLoaded);
  HideRaceUi();
  if (auto* table = uiResults.Get()) table->ClearResults();
  EventController::Invoke(EventMessage::OnRaceExit);
  RaiseExit(0.0f);
  // The menu reports the game ready once it shows after the tutorial.
  if (auto* menu = ui::menus::IMainSceneLogic::Current()) menu->SetFromTutor();
  // True only from the window's button, which pairs this close with the "win" window reported as
  // shown in TutorialFinish.
  if (closeWindow)
    if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastWindowClose("win");
}

en::Routine GameView::TutorialExitRoutine(Ref<GameView> view) {
  co_await en::WaitForSecondsRealtime{1.5f};
  if (auto* self = view.Get()) self->TutorialExit(false);
}

}  // namespace race
