/*
 * Steers the menu from its start through the search for opponents and back again after a race.
 * Start keeps the menu's root alive, and SceneFix then loads the showroom beside "Main" and
 * unloads "Main". StartMatchmaking announces a search, and the answering events show the
 * countdown, retry or explain the failure. A race exit sets waitForLoad, and the next load of the
 * showroom scene brings the menu back. The setting "tutor" and the flag adEnergy change the path
 * at several of these points.
 */
#include "ui/menus/main_scene_logic.h"

#include <algorithm>
#include <utility>

#include "core/common_controller.h"
#include "core/debug_mode.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "interfaces/ui/popups/i_popup_facebook_service.h"
#include "interfaces/ui/popups/i_popup_no_energy_service.h"
#include "interfaces/ui/popups/i_popup_policy_service.h"
#include "interfaces/ui/popups/popup_model.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"
#include "platform/sdk/social_login_sdk.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "race/ui_match_making.h"
#include "race/ui_matchmaking_item.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_action.h"
#include "server_api/trelk_api_module_matchmaking.h"
#include "server_api/trelk_api_module_user_attr.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_api/user_attributes.h"
#include "services/analytic_core.h"
#include "services/leaderboard_manager.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/level_progress_controller.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;

namespace {
constexpr const char* kTag = "<color=cyan>[MainSceneLogic]: </color>";
constexpr int kSocialPromptExp = 1500;

pe::Routine DelayedCall(float seconds, std::function<void()> call) {
  co_await pe::WaitForSeconds{seconds};
  if (call) call();
}

void Show(const char* name) { pu::View::ShowView(MainSceneLogic::CATEGORY, name); }
void Hide(const char* name) { pu::View::HideView(MainSceneLogic::CATEGORY, name); }

void Stage(const std::string& stage) {
  if (auto* hub = services::AnalyticCore::Instance()) hub->CastTutorialPrepare(stage);
}
}  // namespace

// Three cases follow from this value in SceneFix: 1 hides the menu and goes straight to the
// search, 0 opens the lobby with the showroom, and any other value hides the views at the start
// but begins no search.
int MainSceneLogic::Tutor() { return PlayerPrefsHelper::GetInt("tutor"); }

void MainSceneLogic::InitSingleton() { IMainSceneLogic::Current() = this; }

void MainSceneLogic::OnDestroySingleton() {
  if (IMainSceneLogic::Current() == this) IMainSceneLogic::Current() = nullptr;
}

void MainSceneLogic::OnEnable() {
  subscriptions_ += EventController::Listen<&MainSceneLogic::OnRaceExitReceive>(EventMessage::OnRaceExit, this);
  subscriptions_ += EventController::Listen<&MainSceneLogic::FbLoggedInReceive>(EventMessage::FbLoggedIn, this);
  subscriptions_ += EventController::Listen<&MainSceneLogic::UpdateUserInfoReceive>(EventMessage::OnUpdateUserInfo, this);
  subscriptions_ += EventController::Listen<&MainSceneLogic::OnRaceMatchmakingAddFailed>(EventMessage::OnRaceMatchmakingAddFailed,
                                                                            this);
  subscriptions_ += EventController::Listen<&MainSceneLogic::OnConnectionFailed>(EventMessage::OnDisconnect, this);
  subscriptions_ += EventController::Listen<&MainSceneLogic::OnConnected>(EventMessage::OnTrelkConnected, this);
  subscriptions_ += EventController::Listen<&MainSceneLogic::OnAdEnergy>(EventMessage::AdEnergy, this);
  subscriptions_ += pe::SceneManager::SceneLoaded().Connect(
      [this](pe::Scene scene, pe::LoadSceneMode) { OnSceneLoaded(scene); });
}

// Pairs with OnEnable: without the clearing, each further enabling would add a second set of
// listeners and run every handler twice.
void MainSceneLogic::OnDisable() {
  subscriptions_.Clear();
}

void MainSceneLogic::Start() {
  // SceneFix unloads "Main" a second later, and this object was built into that scene; without
  // this call the whole menu would go with it.
  DontDestroyOnLoad(GetGameObject());
  if (_disconnectIndicator) {
    // The indicator hangs under its own canvas, so the canvas has to be kept; the indicator itself
    // is used only if it has no parent.
    pe::Transform* parent = _disconnectIndicator->GetTransform()->Parent();
    DontDestroyOnLoad(parent ? parent->GetGameObject() : _disconnectIndicator.Get());
  }
  EventController::Invoke(EventMessage::MainSceneLoaded);
  if (startButton) startButton->OnClick.Action = [this] { StartMatchmaking(); };
  if (fbLoginButton) fbLoginButton->OnClick.Action = [this] { CastFacebookPopup(); };
  TryDeactivateFbBt();
  if (Tutor() == 1) Stage("MainSceneLogic/PreCoroutine");
  StartCoroutine(SceneFix());
  TryToAddTutorExp();
  // The terms are put to the player only after a first race, and no longer once "policy" is set.
  if (PlayerPrefsHelper::GetInt("raceCount") != 0 && PlayerPrefsHelper::GetInt("policy") == 0 && Tutor() == 0)
    CastPolicyPopup();
  // Held back during the tutorial; OnSceneLoaded sends it later, when fromTutor is set.
  if (Tutor() != 1)
    if (auto* hub = services::AnalyticCore::Instance()) hub->CastAppReady();
}

pe::Routine MainSceneLogic::SceneFix() {
  // Read once, so both halves of the routine take the same branch even if the setting changes
  // during the wait.
  const int tutor = Tutor();
  if (tutor == 1) Stage("MainSceneLogic/Coroutine");
  if (tutor != 0) {
    Hide("MainBottom");
    Hide("Lobby");
    Hide("MainTop");
  } else {
    pu::GameEvents::Send("GoTo Start");
    // Loaded additively, so "Main" and the showroom exist side by side until the unload below.
    if (!pe::SceneManager::LoadSceneAsync(TEMP_SCENE, pe::LoadSceneMode::Additive))
      pe::Log::Warning(std::string(kTag) + "the showroom scene could not be loaded");
  }
  co_await pe::WaitForSecondsRealtime{1.0f};
  if (tutor == 1) Stage("MainSceneLogic/Coroutine 2");
  pe::SceneManager::UnloadSceneAsync("Main");
  if (tutor == 1) {
    Stage("MainSceneLogic");
    StartMatchmaking();
  } else {
    EventController::Invoke(EventMessage::OnMainSceneLoaded);
    pu::GameEvents::Send("GoTo Start");
  }
}

// The call runs as a coroutine of this component, so StopAllCoroutines drops it while it is still
// waiting.
void MainSceneLogic::Invoke(float seconds, std::function<void()> call) {
  StartCoroutine(DelayedCall(seconds, std::move(call)));
}

// With no caster registered the callback is dropped and never runs, so callers must not rely on it
// for essential steps.
void MainSceneLogic::ShowConnectionLost(std::function<void()> onButton) {
  auto* caster = ui::popups::IDisconnectPopupCaster::Current();
  if (!caster) {
    pe::Log::Warning(std::string(kTag) + "no connection-lost popup to show");
    return;
  }
  ui::popups::DisconnectPopupData data;
  data._disconnectTitle = ui::popups::DisonnectTitle::TITLE;
  data._disconnectNote = ui::popups::DisonnectNote::NOTE_DEFAULT;
  data._disconnectBtn = ui::popups::DisonnectBtn::CONNECT;
  // An empty callback becomes one that does nothing, so the popup always receives something it can
  // call.
  data.btCallback = onButton ? std::move(onButton) : [] {};
  caster->CastDisconnectPopup(data, 0.0f);  // already open or locked: nothing more to do
}

void MainSceneLogic::StartMatchmaking() {
  const int tutor = Tutor();
  // The tutorial needs neither a connection nor energy.
  if (tutor != 1 && !Context().Connected()) {
    ShowConnectionLost(nullptr);
    return;
  }
  auto* main = core::MainController::Instance();
  const int energy = main ? main->AllAttrs()->energy() : 0;
  // adEnergy lets the player in with an energy of 0. It is not used up here but stays set until
  // the race exit, so retries of the same search pass as well.
  if (tutor == 1 || energy > 0 || adEnergy) {
    pu::GameEvents::Send("MMClicked");
    EventController::Invoke(EventMessage::StartMatchmakingClick);
    return;
  }
  if (auto* common = core::CommonController::Instance()) common->ShowPopup<ui::popups::IPopupNoEnergyService>();
}

void MainSceneLogic::OnRaceMatchmakingAdded() {
  // An earlier countdown is stopped first; two routines would both lower countDown and the display
  // would run at double speed.
  if (_countdownRoutine) _countdownRoutine->Stop();
  _countdownRoutine = nullptr;
  Show("MatchMaking");
  Show("MatchMakingTop");
  uiMatchMakingTop = pe::WeakRef<race::UiMatchMakingTop>(
      pu::View::FindComponent<race::UiMatchMakingTop>(CATEGORY, "MatchMakingTop"));
  countDown = 10;
  if (uiMatchMakingTop) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", std::max(countDown, 0));
    uiMatchMakingTop->SetTimeText(text);
  }
  _countdownRoutine = core::CoroutineController::StartCoroutine(Countdown());
}

pe::Routine MainSceneLogic::Countdown() {
  while (countDown >= 0) {
    co_await pe::WaitForSecondsRealtime{1.0f};
    // Goes from 10 down to 0 and then back to 9, so the value does not fall below 0 by itself and
    // the loop lasts until the routine is stopped.
    countDown = countDown == 0 ? 9 : countDown - 1;
    if (uiMatchMakingTop) uiMatchMakingTop->SetTimeText(std::to_string(countDown));
  }
}

void MainSceneLogic::OnRaceMatchmakingAddFailed(const std::string& code) {
  // These two codes tell of work in progress on a car, which a retry would not change, so the
  // player gets a popup and the menu instead.
  if (code == "installInProgress" || code == "upgradeInProgress") {
    if (auto* common = core::CommonController::Instance())
      common->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string(code), 0});
    ActivateMainMenu();
    return;
  }
  // Counts the failures since the last popup. With a limit of 3, the first three failures each
  // lead to a retry and the fourth shows the popup and starts the count again.
  if (_failCount >= kFailsBeforePopup) {
    _failCount = 0;
    ShowConnectionLost([this] { ActivateMainMenu(); });
    return;
  }
  // The retry goes through StartMatchmaking, so connection and energy are checked afresh each
  // time.
  Invoke(0.5f, [this] { StartMatchmaking(); });
  ++_failCount;
}

void MainSceneLogic::OnRoomCreated() { Show("MatchMaking"); }

void MainSceneLogic::HideBottomBts() { Hide("MainBottom"); }

void MainSceneLogic::DeactivateBackBt() {
  if (auto screen = Context().matchmaking)
    if (screen->backBt) screen->backBt->SetActive(false);
}

// Brings the lobby back after a search or a race. The start button is hidden first and returns
// after _btShowDelay through ShowStartBt, with its animator running until then.
void MainSceneLogic::ActivateMainMenu() {
  if (startButton) {
    startButton->GetGameObject()->SetActive(false);
    if (startButtonAnimator) startButtonAnimator->SetEnabled(true);
    Invoke(_btShowDelay, [this] { ShowStartBt(); });
  }
  if (PlayerPrefsHelper::GetInt("raceCount") != 0 && PlayerPrefsHelper::GetInt("policy") == 0) {
    // With the terms still open the level track stays locked; otherwise clearing the flag lets a
    // waiting run of the track begin.
    CastPolicyPopup();
  } else if (auto track = Context().track) {
    track->locked = false;
  }
  pu::GameEvents::Send("GoTo Start");
  TryToAddTutorExp();
  Hide("Race");
  Show("MainBottom");
  Hide("MatchMaking");
  Hide("MatchMakingTop");
  Show("Lobby");
  Show("MainTop");
}

void MainSceneLogic::OnMMCancelClick(bool activateMenu) {
  // Has to come first. It drops a pending retry, which would put the player back into the search,
  // and it must not follow ActivateMainMenu, whose delayed call shows the start button again.
  StopAllCoroutines();
  if (auto mm = server_api::TrelkApi::Matchmaking()) mm->Remove();
  // Out of the queue is out of the search.
  if (auto* game = core::GameController::Instance()) game->OnMMCancelClick();
  if (activateMenu) ActivateMainMenu();
}

void MainSceneLogic::ShowStartBt() {
  if (startButton) startButton->GetGameObject()->SetActive(true);
  // Headless there is no show animation to end it.
  OnStartBtShowned();
}

void MainSceneLogic::OnStartBtShowned() {
  if (startButtonAnimator) startButtonAnimator->SetEnabled(false);
}

void MainSceneLogic::OnSceneLoaded(const pe::Scene& scene) {
  if (scene.Name() != TEMP_SCENE) return;
  if (startButtonAnimator) startButtonAnimator->SetEnabled(true);
  Invoke(_btShowDelay, [this] { ShowStartBt(); });
  Hide("Results");
  Hide("ResultsPersonal");
  Hide("ResultsTop");
  // Set only on a race exit, so the first load of the showroom at startup skips this block.
  if (waitForLoad) {
    // Uses the total stored by UpdateUserInfoReceive while another scene was active. The refresh
    // below may apply the rule again, but "fbRequest" is set by then and ends it early.
    ApplySocialPromptRule(exp);
    ActivateMainMenu();
    waitForLoad = false;
  }
  UpdateUserInfoReceive();
  if (fromTutor) {
    if (auto* hub = services::AnalyticCore::Instance()) hub->CastAppReady();
    fromTutor = false;
  }
}

// Asks for the social login once: at a total of 1499 nothing happens, while 1500 passes if
// "fbRequest" is still 0. An unknown login state counts as not logged in.
void MainSceneLogic::ApplySocialPromptRule(int experience) {
  if (experience < kSocialPromptExp || PlayerPrefsHelper::GetInt("fbRequest") != 0) return;
  std::optional<bool> loggedIn = Context().SocialLoggedIn();
  if (loggedIn.value_or(false)) return;
  // Written before the popup is queued, so another update during the half second does not queue a
  // second one.
  PlayerPrefsHelper::SetInt("fbRequest", 1);
  core::MonoSingleton<EasyInputLocker>::Instance()->LockInput();
  Invoke(0.5f, [this] { CastFacebookPopup(); });
}

// Hands over the score and falls that the tutorial left in the settings. It is called at the start
// and on each return to the menu; setting the values to 0 keeps them from being sent again.
void MainSceneLogic::TryToAddTutorExp() {
  if (Tutor() == 1) return;
  const int score = PlayerPrefsHelper::GetInt("tutorScore");
  const int falls = PlayerPrefsHelper::GetInt("tutorFalls");
  auto* main = core::MainController::Instance();
  if (score != 0) {
    const int attrExp = main ? main->AllAttrs()->exp() : 0;
    // Sends the new total and not the gain: 200 experience and a score of 300 give 500. The falls
    // below are sent as an increment instead.
    if (auto action = server_api::TrelkApi::Action()) action->TutorialFinish(attrExp + score);
    PlayerPrefsHelper::SetInt("tutorScore", 0);
    if (main) main->GetAllUserAttrs(false);
  }
  if (falls != 0) {
    if (auto attr = server_api::TrelkApi::UserAttr()) attr->Inc("fallCount", falls);
    PlayerPrefsHelper::SetInt("tutorFalls", 0);
  }
}

void MainSceneLogic::CastPolicyPopup() {
  // Queued and not shown directly, so the popup waits while a run of the level track holds the
  // queue.
  if (auto* main = core::MainController::Instance())
    main->AddPopupToQueue(ui::popups::PopupModel::Of<ui::popups::IPopupPolicyService>());
}

void MainSceneLogic::CastFacebookPopup() {
  if (auto* hub = services::AnalyticCore::Instance()) hub->CastWindowShown("fbPopup");
  auto* main = core::MainController::Instance();
  if (!main) return;
  // The reward is offered only while fbLoginDone is still 0.
  const bool offerReward = main->AllAttrs()->fbLoginDone() == 0;
  main->AddPopupToQueue(ui::popups::PopupModel::Of<ui::popups::IPopupFacebookService>({offerReward}));
}

void MainSceneLogic::FbLogout() {
  if (auto* hub = services::AnalyticCore::Instance()) hub->CastSocialNetworklogout("facebook", "success");
  StartCoroutine(FbLogoutRoutine());
}

pe::Routine MainSceneLogic::FbLogoutRoutine() {
  // The logout is requested first, and the local avatar returns half a second later, in real time.
  if (auto* common = core::CommonController::Instance()) common->FacebookLogout();
  co_await pe::WaitForSecondsRealtime{0.5f};
  AvatarManager::Instance()->ReturnToLocalAvatar();
}

void MainSceneLogic::CloseFBPopup() {
  if (facebookPopup) facebookPopup->SetActive(false);
}

void MainSceneLogic::OnClearDataBtClick() {
  // Live players keep their login pair and progress: clearing is a test tool.
  if (!core::DebugMode::InTestMode()) {
    pe::Log::Warning(std::string(kTag) + "clearing data is for test mode only");
    return;
  }
  pe::SettingsStore::Current().DeleteAll();
  pe::SettingsStore::Current().Save();
  platform::sdk::SocialLoginSdk::Instance().LogOut();
}

void MainSceneLogic::TryDeactivateFbBt() {
  std::optional<bool> loggedIn = Context().SocialLoggedIn();
  // An unknown login state leaves the button visible.
  if (loggedIn.value_or(false) && fbLoginButton) fbLoginButton->GetGameObject()->SetActive(false);
}

void MainSceneLogic::FbLoggedInReceive() { TryDeactivateFbBt(); }

void MainSceneLogic::UpdateUserInfoReceive() {
  auto* main = core::MainController::Instance();
  if (!main || !main->HasAllAttrs()) return;
  auto attrs = main->AllAttrs();
  // In the showroom the prompt rule is applied directly. Elsewhere, as during a race, the total is
  // only stored for OnSceneLoaded to use.
  if (pe::SceneManager::GetActiveScene().Name() == TEMP_SCENE) ApplySocialPromptRule(attrs->exp());
  else exp = attrs->exp();
  // The energy from an advert counts as one extra unit: a stored 0 shows as 1. Active VIP time
  // raises the maximum, so 5 plus a VIP share of 3 shows 8.
  const int energy = attrs->energy() + (adEnergy ? 1 : 0);
  auto vars = main->Vars();
  int maxEnergy = vars->userEnergy();
  if (main->VipTimeLeft() > 0) maxEnergy += vars->vipEnergy();
  if (energyText) energyText->SetText(std::to_string(energy) + "/<color=#00ffd8>" + std::to_string(maxEnergy));
}

void MainSceneLogic::OnRaceExitReceive() {
  // The menu is not brought back here but on the next load of the showroom scene; meanwhile the
  // attributes and the leaderboard are requested anew.
  waitForLoad = true;
  adEnergy = false;
  if (auto* main = core::MainController::Instance()) main->GetAllUserAttrs(false);
  if (auto boards = Context().boards) boards->GetLeaderboard(false);
}

void MainSceneLogic::OnConnected() {
  discCanvasBlocker = true;
  if (_disconnectIndicator) _disconnectIndicator->SetActive(false);
}

void MainSceneLogic::OnConnectionFailed() {
  discCanvasBlocker = false;
  // Waits two seconds before showing the icon. If OnConnected sets discCanvasBlocker in that time,
  // ShowDisconnectIcon does nothing, so a short drop leaves no trace on the screen.
  Invoke(2.0f, [this] { ShowDisconnectIcon(); });
}

void MainSceneLogic::ShowDisconnectIcon() {
  if (!discCanvasBlocker && Tutor() == 0 && _disconnectIndicator) _disconnectIndicator->SetActive(true);
}

void MainSceneLogic::OnAdEnergy() {
  adEnergy = true;
  // Refreshes the energy text at once, so the extra unit is visible before the next update from
  // the server.
  UpdateUserInfoReceive();
}

}  // namespace ui::menus
