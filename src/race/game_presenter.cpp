/*
 * Runs one client's side of a race, from the ready handshake to the final reports. The master
 * polls the players' "raceReady" properties and writes a "StartTime" to the room; the resulting
 * property update makes the clients begin their countdown through TakeStartTime. Finishes arrive
 * over the event bus and go on to the race server, while leaving players' cars are turned into
 * bots. The tutorial takes its own path, gated by inTutorial, and starts on a tap without the room
 * or server. The client and server links must be set before the component is enabled, since
 * OnEnable hooks them.
 */
#include "race/game_presenter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/app_config.h"
#include "core/event_controller.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "services/analytic_core.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "core/restarter.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/realtime/realtime_client.h"
#include "platform/sdk/remote_config_analytics.h"
#include "platform/realtime/network_view.h"
#include "race/bot_pacing.h"
#include "race/car_controller.h"
#include "race/game_view.h"
#include "race/race_coroutine_controller.h"
#include "race/race_server_link.h"
#include "race/ui_race.h"
#include "server_api/user_attributes.h"

namespace race {

namespace en = platform::engine;
namespace rt = platform::realtime;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;

namespace {
// Carries the actor number of the master chosen in OnApplicationPause. It must stay distinct from
// the finish event's code, 4.
constexpr int kNewMasterEvent = 6;

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
// Reports take exactly three opponents, so unfilled slots keep the text "null": with one opponent
// the ids are its id, "null", "null".
struct Opponents {
  std::string ids[3] = {"null", "null", "null"};
  int bots = 0;
};

// The room's "MasterId" (0 when absent), as the race events report it.
std::string MasterIdText(rt::IRealtimeClient* client) {
  std::int32_t id = 0;
  if (client && client->CurrentRoom()) {
    const auto& props = client->CurrentRoom()->CustomProperties();
    if (auto it = props.find("MasterId"); it != props.end()) id = rt::ValueAs<std::int32_t>(it->second).value_or(0);
  }
  return std::to_string(id);
}

Opponents LineUpOpponents() {
  Opponents o;
  if (auto* game = core::GameController::Instance()) {
    const auto ids = game->GetOpponentsIds();
    for (std::size_t i = 0; i < ids.size() && i < 3; ++i) o.ids[i] = ids[i];
    if (auto data = game->MatchmakingUsersData()) o.bots = data->botsCount;
  }
  return o;
}

}  // namespace

// The optional stage pointer continues the caller's step count, 5 before the master lookup and 6
// before the line-up, so a caught exception can be reported with the step it came from.
void GamePresenter::CastLevelFinish(const std::string& type, const std::string& reason, int expTotal, int place,
                                    int* stage) {
  auto* analytics = services::AnalyticCore::Instance();
  if (!analytics) return;
  // startTs is set when the countdown is accepted in TakeStartTime, so the reported seconds
  // include the countdown.
  const std::int64_t time = UnixNow() - startTs;
  if (stage) *stage = 5;
  const std::string master = MasterIdText(client);
  if (stage) *stage = 6;
  const Opponents o = LineUpOpponents();
  // Progress is a fraction and is sent as whole percent, rounded down: 0.427 becomes 42.
  analytics->CastLevelFinish(PlayerPrefsHelper::GetInt("trackId", 0), type, reason, master, o.ids[0], o.ids[1],
                             o.ids[2], o.bots, time, std::floor(progress * 100.0f), userFallCount, Score,
                             expTotal, "0", place);
}

// ---- life

void GamePresenter::OnEnable() {
  // The handlers are bound to this object, so every subscription is collected in one holder that
  // OnDisable clears in a single step.
  subscriptions_ += EventController::Listen<&GamePresenter::GameExit>(EventMessage::GameExit, this);
  subscriptions_ += EventController::Listen<&GamePresenter::OnFinish>(EventMessage::LocalFinish, this);
  subscriptions_ += EventController::Listen<&GamePresenter::GameStateChange>(EventMessage::GameStateChange, this);
  subscriptions_ += EventController::Listen<&GamePresenter::OnLocalClientBecomeMaster>(
      EventMessage::OnLocalClientBecomeMaster, this);
  subscriptions_ += EventController::Listen<&GamePresenter::PlayerIsFinished>(EventMessage::PlayerIsFinished, this);
  subscriptions_ += EventController::Listen<&GamePresenter::OnConnectionFailed>(EventMessage::OnDisconnect, this);
  if (client) subscriptions_ += client->Listen(this);
  if (server) subscriptions_ += server->RoomDead.Connect([this](const std::string& code) { OnRoomDead(code); });
}

void GamePresenter::OnDisable() {
  subscriptions_.Clear();
  readyPoll_.Stop();
  // The host is shared: this ends the countdown routine started there and any other managed
  // routine it runs.
  if (auto* host = Game::CoroutineController::Instance()) host->StopAllManagedCoroutines();
}

void GamePresenter::Start() {
  // A view assigned beforehand is kept; the scene reference only fills the gap.
  if (!_gameView) _gameView = gameView.Get();
  EventController::Invoke(EventMessage::OnRaceReady);
  // The tutorial leaves before the race count, the server's ready call and the poll, none of which
  // apply to it.
  if (PlayerPrefsHelper::GetInt("tutor", 0) == 1) {
    if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastTutorialPrepare("GamePresenter/Start");
    StartCoroutine(TutorialOpener());
    inTutorial = true;
    return;
  }
  PlayerPrefsHelper::SetInt("raceCount", PlayerPrefsHelper::GetInt("raceCount", 0) + 1);
  if (inTutorial) return;
  if (server) server->GameReady();
  // A client that becomes master later starts the poll from OnLocalClientBecomeMaster instead.
  if (IsMaster()) StartReadyPoll();
}

en::Routine GamePresenter::TutorialOpener() {
  co_await en::WaitForSecondsRealtime{1.0f};
  EventController::Invoke(EventMessage::OnMainSceneLoaded);
}

std::int32_t GamePresenter::UserId() const { return server ? server->UserId() : 0; }

// The injected source wins. Otherwise the main controller's attributes are used, but only once all
// of them are there, so callers must handle null.
std::shared_ptr<server_api::UserAttributes> GamePresenter::PlayerAttributes() const {
  if (playerAttributes) return playerAttributes();
  auto* main = core::MainController::Instance();
  return main && main->HasAllAttrs() ? main->AllAttrs() : nullptr;
}

bool GamePresenter::IsMaster() const { return client && client->IsMasterClient(); }

// ---- the handshake

void GamePresenter::OnLoadComplete() {
  // This is the flag the master's CheckReady looks for on every player in the room.
  if (client) client->SetLocalPlayerProperties({{"raceReady", true}});
}

void GamePresenter::StartReadyPoll() {
  // Start and a change of master can both get here, and a second poll would call StartRound twice.
  if (readyPoll_.IsRunning()) return;
  readyPoll_ = StartCoroutine(ReadyPoll());
}

en::Routine GamePresenter::ReadyPoll() {
  const float began = en::Time::RealtimeSinceStartup();
  while (true) {
    // Readiness is tested before the timeout, so a room that becomes ready by the last check still
    // starts.
    if (CheckReady()) {
      StartRound();
      co_return;
    }
    if (en::Time::RealtimeSinceStartup() - began >= READY_TIMEOUT_SECONDS) {
      en::Log::Error("GamePresenter: not every racer reported ready; the race is given up");
      CastPopup("MMERROR");
      co_return;
    }
    co_await en::WaitForSecondsRealtime{READY_POLL_SECONDS};
  }
}

// A player whose flag is missing, false or not a bool holds up the start, and an empty player list
// counts as not ready rather than as trivially ready.
bool GamePresenter::CheckReady() const {
  if (!client || !client->CurrentRoom()) return false;
  const auto players = client->PlayerList();
  if (players.empty()) return false;
  for (const rt::Player* p : players) {
    auto it = p->customProperties.find("raceReady");
    if (it == p->customProperties.end()) return false;
    auto v = rt::ValueAs<bool>(it->second);
    if (!v || !*v) return false;
  }
  return true;
}

// Reached from the master's poll, from a "StartTime" update on the other clients and from the
// tutorial. The tutorial only shows its start view; the master publishes or adopts a start time;
// the others adopt the published one.
void GamePresenter::StartRound() {
  if (PlayerPrefsHelper::GetInt("tutor", 0) == 1) inTutorial = true;
  if (inTutorial) {
    if (auto* view = gameView.Get()) view->ShowStartView();
    return;
  }
  if (!client || !client->CurrentRoom()) return;
  if (auto* analytics = services::AnalyticCore::Instance()) {
    const Opponents o = LineUpOpponents();
    analytics->CastLevelStart(PlayerPrefsHelper::GetInt("trackId", 0), MasterIdText(client), o.ids[0], o.ids[1],
                              o.ids[2], o.bots, "0");
  }
  if (IsMaster()) {
    // Written once: a later master's poll leaves the first start alone.
    if (PlausibleStartTime()) {
      TakeStartTime();
      return;
    }
    // The countdown is not started here. It begins when the update comes back through
    // OnRoomPropertiesUpdate, so the master counts from the same room value as everyone else.
    client->SetRoomProperties({{"StartTime", client->Time()}});
    return;
  }
  TakeStartTime();
}

// Accepts a start time only within a window around the room clock, both ends included: at room
// time 500 it runs from 500 - START_TIME_PAST_SECONDS to 500 + START_TIME_AHEAD_SECONDS. This
// keeps a stale value from an earlier race from starting the countdown.
std::optional<double> GamePresenter::PlausibleStartTime() const {
  if (!client || !client->CurrentRoom()) return std::nullopt;
  const auto& props = client->CurrentRoom()->CustomProperties();
  auto it = props.find("StartTime");
  if (it == props.end()) return std::nullopt;
  std::optional<double> startTime = rt::ValueAs<double>(it->second);
  // The room's integer placeholder is no start either.
  if (!startTime || !std::isfinite(*startTime)) return std::nullopt;
  const double now = client->Time();
  if (*startTime < now - START_TIME_PAST_SECONDS || *startTime > now + START_TIME_AHEAD_SECONDS) {
    en::Log::Warning("GamePresenter: a start time of " + std::to_string(*startTime) + " at room time " +
                     std::to_string(now) + " is ignored");
    return std::nullopt;
  }
  return startTime;
}

void GamePresenter::TakeStartTime() {
  if (countdownStarted_ || !client || !client->CurrentRoom()) return;
  std::optional<double> startTime = PlausibleStartTime();
  if (!startTime) return;
  // Set only after a usable time was found, so a rejected value leaves the way open for a later
  // one. From here on, no further start time is accepted.
  countdownStarted_ = true;
  if (!_isGameStarted && _gameView) {
    if (auto* host = Game::CoroutineController::Instance())
      host->StartManagedCoroutine(_gameView->TimerRoutine(*startTime), "TimerRoutine", false);
    else
      StartCoroutine(_gameView->TimerRoutine(*startTime));
  }
  startTs = UnixNow();
  if (auto* analytics = services::AnalyticCore::Instance()) analytics->AddUserProperty("gamesPlayer", 1);
  PlayerPrefsHelper::SetInt("gamesPlayed", PlayerPrefsHelper::GetInt("gamesPlayed", 0) + 1);
}

void GamePresenter::OnRoomPropertiesUpdate(const rt::Properties& changed) {
  if (!changed.contains("StartTime")) return;
  if (countdownStarted_) {
    en::Log::Warning("GamePresenter: a later start time is ignored");
    return;
  }
  // The others go through StartRound so that their level start is reported. The master reported
  // its own before writing the time, so it goes straight to the countdown.
  if (!IsMaster()) StartRound();
  else TakeStartTime();
}

void GamePresenter::GameStateChange(bool started) {
  _isGameStarted = started;
  // This is the zero point of the finish time. Finish chooses between the room clock and the local
  // one by the same test, and the two must stay alike for the difference to mean anything.
  if (started) _startTime = client ? client->Time() : en::Time::ScaledTimeAsDouble();
}

// ---- finishes

void GamePresenter::AddCoin() {
  ++Score;
  if (auto* view = gameView.Get())
    if (auto* hud = view->uiRace.Get()) hud->UpdateExpText(std::to_string(Score));
}

void GamePresenter::OnFinish(const std::string& name, int userId) {
  // The view reacts to the player's own finish only, while Finish also runs for the bots this
  // client reports as master.
  if (userId == UserId() && !inTutorial && _gameView) _gameView->Finish(name);
  Finish(userId);
}

void GamePresenter::Finish(int userId) {
  if (!inTutorial) {
    // Without a live link to the server and a joined room the finish cannot be delivered, so the
    // popup takes its place. Past this block server is known to be set outside the tutorial, which
    // the calls below rely on.
    if (!server || !server->Connected() || !server->RoomJoined() || disonnected) {
      CastDisconnectPopup();
      return;
    }
  }
  en::Log::Info("user finished");
  // Lowering the flags keeps this race's readiness from passing CheckReady in a later round.
  if (client) client->SetLocalPlayerProperties({{"raceReady", false}, {"ready", false}});
  finished = true;
  if (inTutorial) {
    const int misses = PlayerPrefsHelper::GetInt("tutorFalls", 0);
    if (auto* analytics = services::AnalyticCore::Instance()) {
      analytics->SetUserProperty("tutorialCompleted", true);
      analytics->SetUserProperty("tutorialMisses", std::int64_t{misses});
      analytics->CastTutorial("TUT_FINISH", misses, Score);
    }
    if (auto* view = gameView.Get()) view->TutorialFinish("1");
    return;
  }
  PlayerPrefsHelper::SetInt("visualCarId", -99);
  PlayerPrefsHelper::SetInt("visualCarColor", -99);
  const bool own = userId == UserId();
  // The player's counts go up before the finish that ends the race.
  if (own)
    if (auto attrs = PlayerAttributes()) {
      server->SetUserAttr("fallCount", attrs->fallCount());
      server->SetUserAttr("boostCount", attrs->boostCount());
    }
  en::Log::Info(std::to_string(userId) + " Финишировал");
  const double now = client ? client->Time() : en::Time::ScaledTimeAsDouble();
  // Converts seconds to whole milliseconds: a start at 100.0 and a finish at 163.25 give 63250.
  const auto time = static_cast<std::int32_t>(std::floor(now * 1000.0 - _startTime * 1000.0));
  // A bot's finish carries none of the master's coins.
  server->GameFinish(own ? 0 : userId, time, own ? Score : 0);
}

void GamePresenter::PlayerIsFinished(const std::string&) {
  // Only the first finish by anyone counts: it freezes how far the local player had come, which
  // CastLevelFinish later reports. A win overrides it with 1 in OnUserFinished.
  if (hasSomeoneFinished) return;
  hasSomeoneFinished = true;
  progress = localProgress ? localProgress() : 0.0f;
}

void GamePresenter::OnUserFinished(int expTotal, int place) {
  // Holds the last step reached, so the handler below can name the one that failed.
  int stage = 0;
  try {
    if (place == 1) {
      if (auto* analytics = services::AnalyticCore::Instance()) analytics->AddUserProperty("gamesWon", 1);
      progress = 1.0f;
    }
    stage = 1;
    const float level = PlayerPrefsHelper::GetFloat("difficultyLevel", 1.0f);
    float factor = 0.0f;
    // The level follows the results: at level 2.0 a win after a win gives 2.6 to 2.8, and a fourth
    // place gives 1.2 to 1.4. Any place outside 1 to 4 gives factor 0, which the clamp turns into
    // the lowest level, 1.0.
    switch (place) {
      case 1: factor = placeOld == 1 ? en::Random::Range(1.3f, 1.4f) : en::Random::Range(1.2f, 1.3f); break;
      case 2: factor = placeOld < 1 ? en::Random::Range(0.8f, 0.9f) : en::Random::Range(0.9f, 1.0f); break;
      case 3: factor = en::Random::Range(0.75f, 0.85f); break;
      case 4: factor = en::Random::Range(0.6f, 0.7f); break;
      default: factor = 0.0f; break;
    }
    // Must come after the switch, which compares against the place of the previous race.
    placeOld = place;
    stage = 2;
    en::Log::Error("difficulty mul = " + std::to_string(factor) +
                   "  >  difficultyLevel = " + std::to_string(level * factor));
    stage = 3;
    // The clamp bounds the stored level: 8.0 * 1.3 = 10.4 is saved as 10.0, and 1.0 * 0.6 as 1.0.
    PlayerPrefsHelper::SetFloat("difficultyLevel", std::clamp(level * factor, 1.0f, 10.0f));
    stage = 4;
    CastLevelFinish(place == 1 ? "win" : "loss", "", expTotal, place, &stage);
  } catch (const std::exception& e) {
    en::Log::Error(std::string("GamePresenter/OnUserFinished: ") + e.what());
    if (auto* analytics = services::AnalyticCore::Instance())
      analytics->CastHandledException("GamePresenter/OnUserFinished", stage, std::string(e.what()) + " ");
  }
}

// ---- the tutorial

void GamePresenter::AllowTutor() {
  // In the tutorial StartRound only brings up the start view; the flag below then lets Update
  // listen for the tap.
  if (inTutorial) StartRound();
  canStartTutor = true;
}

void GamePresenter::Update() {
  if (!canStartTutor || !inTutorial) return;
  // The flag limits this report to one, as Update passes here on every frame until the tap.
  if (!_isGameStarted && !tutorialStarted && !waitTutorEventTrigger) {
    if (auto* analytics = services::AnalyticCore::Instance())
      analytics->CastTutorialPrepare("GamePresenter/Wait for input...");
    waitTutorEventTrigger = true;
  }
  if (!_isGameStarted && !tutorialStarted && (en::Input::GetMouseButtonDown(0) || en::Input::TouchCount() > 0)) {
    tutorialStarted = true;
    if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastTutorial("TUT_START", 0, Score);
    if (auto* view = gameView.Get()) view->HideStartView();
    // The event returns to this object's GameStateChange, which sets _isGameStarted and the start
    // of the clock.
    EventController::Invoke(EventMessage::GameStateChange, true);
    if (core::AppConfig::IsInitialized()) {
      // A failure to log must not stop the TutorialStarted event below.
      try {
        if (const auto& remote = platform::sdk::IRemoteConfigAnalytics::Current()) remote->LogEvent("tutorial_start", "", "");
      } catch (const std::exception& e) {
        en::Log::Warning(std::string("tutorial_start not sent: ") + e.what());
      }
    }
    EventController::Invoke(EventMessage::TutorialStarted);
  }
}

// ---- endings

void GamePresenter::GameExit(IGameCommand* command) {
  if (command) command->Execute();
}

void GamePresenter::OnRoomDead(const std::string& errorCode) {
  // The latch makes a repeated room death harmless, so the level finish and the RoomDead event go
  // out once.
  if (inTutorial || roomDeadHandled_) return;
  roomDeadHandled_ = true;
  en::Log::Warning("GamePresenter: Room has died " + errorCode);
  if (!finished) {
    // Reported before Score is cleared, so the report still carries the coins collected. Place 0
    // stands for no result.
    CastLevelFinish("fail", "roomDead", 0, 0);
    if (_isGameStarted) {
      Score = 0;
      if (auto* view = gameView.Get()) view->TutorialFinish("4");
    } else {
      CastPopup("MMERROR");
    }
  }
  EventController::Invoke(EventMessage::RoomDead);
}

void GamePresenter::OnLocalClientBecomeMaster() {
  // The former master may have left in the middle of its poll, so the new one takes it up as long
  // as the race has not begun.
  if (!_isGameStarted && !finished) StartReadyPoll();
  ChangeToBotsTags();
}

void GamePresenter::ChangeToBotsTags() {
  if (server) server->GameSetOwner();
  // Only remote cars are changed; the local player's car and the existing bots keep their tags.
  for (auto& ref : Players) {
    en::Transform* t = ref.Get();
    if (!t || !t->GetGameObject()->CompareTag("RemotePlayer")) continue;
    DriveAsBot(*t->GetGameObject());
  }
}

void GamePresenter::DriveAsBot(en::GameObject& carObject) {
  // Driven only where this client controls the car, as the bots are.
  if (auto* car = carObject.GetComponent<CarController>()) {
    BotDriver::Attach(*car);
    car->SetupNextBotTurnTarget();
  }
  // The children need the tag too: IsCarFront and the finish line read it from the side trigger
  // itself, and the master reports a finish only for a front tagged "Bot" or "LocalPlayer".
  SetTagRecursively(&carObject, "Bot");
}

void GamePresenter::OnPlayerLeftRoom(const rt::Player& player) {
  if (inTutorial || !IsMaster()) return;
  // The member's car stays in the room and passes to the master: it is
  // driven to the finish here and its finish reported, so the race ends
  // with every place.
  for (auto& ref : Players) {
    en::Transform* t = ref.Get();
    if (!t || !t->GetGameObject()->CompareTag("RemotePlayer")) continue;
    auto* view = t->GetGameObject()->GetComponent<rt::NetworkView>();
    // The creator is compared because it still identifies the leaver's car after control has
    // passed to the master.
    if (!view || view->CreatorActorNr() != player.actorNumber) continue;
    en::Log::Info("GamePresenter: " + player.nickName + " left; its car races on as a bot");
    DriveAsBot(*t->GetGameObject());
  }
}

void GamePresenter::SetTagRecursively(en::GameObject* obj, const std::string& tag) {
  if (!obj) return;
  obj->SetTag(tag);
  for (en::Transform* c : obj->GetTransform()->Children())
    if (c) SetTagRecursively(c->GetGameObject(), tag);
}

void GamePresenter::OnConnectionFailed() {
  en::Log::Error("AGA OnConnectionFailed");
  if (inTutorial) return;
  disonnected = true;
  en::Log::Info("disonnected = true");
  // Before the finish only the flag is raised and the race goes on locally; Finish then shows the
  // popup instead of reporting.
  if (finished) CastDisconnectPopup();
}

void GamePresenter::OnDisconnected(rt::DisconnectCause cause) {
  if (inTutorial) return;
  en::Log::Info(std::string("Norvan disconnect ") + std::string(rt::ToString(cause)));
  // A disconnect made by the client itself is expected after the finish and stays silent, while a
  // timeout brings up the popup in either case.
  if ((cause == rt::DisconnectCause::DisconnectByClientLogic && !finished) || cause == rt::DisconnectCause::ClientTimeout)
    CastDisconnectPopup();
}

void GamePresenter::OnConnectedToMaster() { en::Log::Info("Has reconnected "); }

void GamePresenter::OnApplicationPause(bool paused) {
  if (inTutorial) return;
  if (!finished) CastLevelFinish("fail", "appPaused", 0, 0);
  if (paused) {
    // IsMaster also proves that client is set, so it can be used freely below.
    if (!IsMaster() || !client->CurrentRoom()) return;
    const auto players = client->PlayerList();
    if (players.size() < 2) return;
    const int me = client->LocalPlayer() ? client->LocalPlayer()->actorNumber : 0;
    const rt::Player* next = nullptr;
    // Picks the first listed player with a higher actor number and otherwise wraps round: with
    // players 1, 2, 3 and this client as 3, the choice is 1. The size check above guarantees that
    // players[1] exists.
    for (const rt::Player* p : players)
      if (p->actorNumber > me) {
        next = p;
        break;
      }
    if (!next) next = players.front()->actorNumber == me ? players[1] : players.front();
    // The handover and its announcement must go out before Disconnect, while this client is still
    // in the room and its master.
    client->SetMasterClient(next->actorNumber);
    client->RaiseEvent(kNewMasterEvent, {next->actorNumber}, {rt::ReceiverGroup::Others});
    client->Disconnect();
    return;
  }
  GoToStartScene();
}

void GamePresenter::GoToStartScene() {
  // After the finish the player stays where they are.
  if (finished) return;
  if (softRestart) softRestart();
  else core::Restarter::GoToStartScene();
}

void GamePresenter::CastDisconnectPopup() { CastPopup("RACE"); }

void GamePresenter::CastPopup(const std::string& kind) {
  // An injected handler replaces the whole popup path, including the restart callback built below.
  if (castDisconnectPopup) {
    castDisconnectPopup(kind);
    return;
  }
  // The race popup's button restarts whatever the state; the others' only
  // before the player's finish.
  const bool race = kind == "RACE";
  // The button may be pressed after this object is gone, so the callback holds a weak reference
  // and its own copy of softRestart. With the presenter gone, the restart still goes ahead.
  auto restart = [ref = Ref<GamePresenter>(this), race, soft = softRestart] {
    GamePresenter* self = ref.Get();
    if (!race && self && self->finished) return;
    if (soft) soft();
    else core::Restarter::GoToStartScene();
  };
  if (auto* caster = ui::popups::IDisconnectPopupCaster::Current()) {
    ui::popups::DisconnectPopupData data;
    data._disconnectTitle = race ? ui::popups::DisonnectTitle::RACE : ui::popups::DisonnectTitle::MMERROR;
    data._disconnectNote = race ? ui::popups::DisonnectNote::RACE : ui::popups::DisonnectNote::MMERROR;
    data._disconnectBtn = ui::popups::DisonnectBtn::OK;
    data.btCallback = restart;
    caster->CastDisconnectPopup(data, 0.0f);
    return;
  }
  en::Log::Error("GamePresenter: connection-lost popup (" + kind + ")");
  // With no popup available there is no button to press, so the restart runs at once, under the
  // same rule about a finished race.
  restart();
}

}  // namespace race
