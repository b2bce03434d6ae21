/*
 * Runs the connection life cycle as a loop. Loading scene 0 or a reconnect calls Start, LoadConfig
 * settles which configuration the client gets, and ServerInit then starts the communicator and a
 * new login service. The communicator's signals return through guarded hooks: losses enter the
 * reconnect policy, and messages are broadcast before a login reply is handled here. Callbacks and
 * coroutines that touch the service after a delay reach it through a weak pointer to self_,
 * because they may outlive it.
 */
#include "services/server_service.h"

#include <clocale>
#include <cstdio>

#include "core/app_config.h"
#include "core/coroutine_controller.h"
#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/sdk/push_notifications.h"
#include "server_api/trelk_api.h"
#include "server_client/facebook_auth_provider.h"
#include "server_client/masked_json.h"
#include "server_client/text_utf8.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "services/analytic_core.h"
#include "services/velkor_player.h"
#include "interfaces/ui/menus/i_level_progress_track.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "interfaces/ui/popups/i_popup_new_version_service.h"
#include "interfaces/ui/popups/i_popup_service.h"

namespace services {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;
using server_client::TrelkCommunicator;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

namespace {

constexpr const char* kTag = "<color=cyan>[ServerService]: </color>";
constexpr int kMaxQuickReconnects = 3;
constexpr float kConfigWait = 1.0f;
constexpr float kReconnectDelay = 3.0f;
constexpr const char* kStartScene = "Start";

// Used for routine progress as well as failures, so an error-level line from this service does not
// by itself mean something went wrong.
void Error(const std::string& text) { engine::Log::Error(std::string(kTag) + text); }

// One slot shared by all instances. Empty means that the next Config() call fills it with the
// AppConfig readers.
std::optional<ServerService::RemoteConfig>& Remote() {
  static std::optional<ServerService::RemoteConfig> remote;
  return remote;
}
ServerService::RemoteConfig& Config() {
  auto& remote = Remote();
  if (!remote) remote = ServerService::AppConfigRemote();
  return *remote;
}


}  // namespace

ServerService::RemoteConfig ServerService::AppConfigRemote() {
  RemoteConfig r;
  r.isInitialized = [] { return core::AppConfig::IsInitialized(); };
  r.init = [] { core::AppConfig::InitRemoteConfig(); };
  r.refuseFetch = [] { return core::AppConfig::RefuseFetch(); };
  r.getDisabled = [] { return core::AppConfig::GetDisabled(); };
  r.isLive = [] { return core::AppConfig::GetIsLive(); };
  r.getConfig = [] { return core::AppConfig::GetConfig(); };
  r.getNewConfig = [] { return core::AppConfig::GetNewTrelkConfig(); };
  return r;
}

// Passing nullopt returns to AppConfig on the next read. Both configuration routines keep a
// reference into the slot across frames, so change it only while neither is suspended.
void ServerService::SetRemoteConfig(std::optional<RemoteConfig> remote) { Remote() = std::move(remote); }

ServerService::ServerService(std::shared_ptr<core::LazyService<ILoginService>> lazyLoginService,
                             std::shared_ptr<ui::popups::IPopupService> popupService)
    : _lazyLoginService(std::move(lazyLoginService)),
      _popupService(std::move(popupService)),
      self_(std::make_shared<ServerService*>(this)) {
  subscriptions_ += EventController::Listen<&ServerService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
  subscriptions_ += EventController::Listen<&ServerService::OnConnectionFailed>(EventMessage::Disconnect, this);
  subscriptions_ += EventController::Listen<&ServerService::OnSoftRestart>(EventMessage::OnSoftRestart, this);
  subscriptions_ += EventController::Listen<&ServerService::OnBindCollision>(EventMessage::OnBindCollision, this);
  HookCommunicator();
}

// A callback that has already locked self_ keeps the cell alive past this destructor. Nulling its
// content makes the second half of each "self && *self" test fail.
ServerService::~ServerService() { *self_ = nullptr; }

// Without a communicator, communicator_ stays empty, and Reconnect and ServerInit then return
// early.
void ServerService::HookCommunicator() {
  TrelkCommunicator* communicator = TrelkCommunicator::Instance();
  if (!communicator) {
    Error("no communicator: the game server is out of reach for this run");
    return;
  }
  communicator_ = engine::WeakRef<TrelkCommunicator>(communicator);
  std::weak_ptr<ServerService*> weak = self_;
  // Wraps a handler so that the signal is dropped once the service is gone. The weak pointer also
  // avoids the hook keeping self_ alive.
  auto guarded = [weak](auto f) {
    return [weak, f](auto&&... args) {
      if (auto self = weak.lock(); self && *self) f(**self, args...);
    };
  };
  communicatorHooks_ += communicator->ConnectionFailed.Connect(
      guarded([](ServerService& s, bool willRestore) { s.OnConnectionFailed(willRestore); }));
  communicatorHooks_ += communicator->MessageReceived.Connect(
      guarded([](ServerService& s, const std::string& type, const std::string& code, const TrelkObjectPtr& data,
                 std::int32_t id) { s.ProcessTrelkMessage(type, code, data, id); }));
  communicatorHooks_ +=
      communicator->ConnectionSucceeded.Connect(guarded([](ServerService& s) { s.OnConnectionSucceeded(); }));
  communicatorHooks_ += communicator->LoginSucceeded.Connect(guarded([](ServerService& s) { s.OnLoggedIn(); }));
  server_client::TrelkAuthCommunicator::AddAuthProvider<server_client::FacebookAuthProvider>();
  // This handler uses nothing of the service, so it needs no guard.
  communicatorHooks_ += communicator->Auth().AccountRegisterResponse.Connect(
      [](const std::string& errorCode, std::int32_t userId) {
        if (errorCode != "ok") return;
        if (auto* analytics = AnalyticCore::Instance()) analytics->CastServerRegister("success", userId);
      });
}

void ServerService::OnSceneLoaded(int index) {
  if (index != 0) return;
  // Cleared before Start, so that a loss of the new connection is handled again and not taken for
  // part of the restart.
  _softRestarting = false;
  Start();
}

void ServerService::Start() {
  // The setting is process-wide and makes C number formatting and parsing use a decimal point,
  // which the "%g" in LoadConfig also follows.
  std::setlocale(LC_NUMERIC, "C");
  _remoteApplied = false;
  core::CoroutineController::StartCoroutine(LoadConfig(), "LoadConfig");
}

// A null configuration changes nothing. If no earlier one was applied, _clientConfigured stays
// false and the next pass with initialised values tries again.
void ServerService::ConfigureClient(const TrelkObjectPtr& config) {
  if (!config) {
    Error("no server configuration for this mode; the client keeps the one it has");
    return;
  }
  server_client::TrelkConfig::Init(config);
  _clientConfigured = true;
}

// A missing "tutor" counts as 0 here, so a fresh install is held when the game is disabled. A
// player with any other stored value plays on.
bool ServerService::KillSwitchHolds() {
  return Config().getDisabled() && PlayerPrefsHelper::GetInt("tutor", 0) == 0;
}

bool ServerService::ApplyRemoteConfig() {
  // Both configuration routines may arrive in the same pass. The later one gets the first answer
  // and repeats neither the setup nor the popup.
  if (_remoteApplied) return !_clientHeld;
  _remoteApplied = true;
  auto& remote = Config();
  Error("RC INITED - AppConfig.GetDisabled() = " + std::string(remote.getDisabled() ? "True" : "False"));
  bool live = remote.isLive();
  core::DebugMode::SetInTestMode(!live);
  Error("Is live = " + std::string(live ? "True" : "False"));
  _clientHeld = KillSwitchHolds();
  if (!_clientHeld) {
    TrelkObjectPtr replacement = remote.getNewConfig();
    ConfigureClient(replacement ? replacement : remote.getConfig());
    return true;
  }
  // The kill switch holds the game at the new-version popup; no client.
  Error("disabled remotely: the client is not started");
  if (_popupService) {
    // A popup that throws is only logged. The result is still false, so the client stays held.
    try {
      _popupService->ShowPopup<ui::popups::IPopupNewVersionService>();
    } catch (const std::exception& e) {
      Error(std::string("new-version popup: ") + e.what());
    }
  }
  return false;
}

engine::Routine ServerService::LoadConfig() {
  std::weak_ptr<ServerService*> weak = self_;
  auto& remote = Config();
  if (remote.isInitialized()) {
    // The configuration of an earlier pass stays in force; values that were
    // active before any pass configure the client now.
    if (!_clientConfigured || KillSwitchHolds()) {
      _remoteApplied = false;
      if (!ApplyRemoteConfig()) co_return;
    }
    ServerInit();
    co_return;
  }
  remote.init();
  // Polls the same flag beside the loop below. Whichever sees it first applies the values, but
  // only LoadConfig goes on to start the client.
  core::CoroutineController::StartCoroutine(OnInitializedRoutine(), "OnInitializedRoutine");
  float elapsed = 0.0f;
  for (;;) {
    if (remote.isInitialized()) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(elapsed));
      Error(std::string("Fetched!, time = ") + seconds);
      if (ApplyRemoteConfig()) ServerInit();
      co_return;
    }
    // The flag is tested before the time, so values arriving in the last frame still count. With
    // 0.98 s elapsed and a 0.03 s frame, the loop tests the flag once more at 1.01 s and then
    // gives up.
    if (!(elapsed < kConfigWait)) break;
    co_await engine::NextFrame{};
    // The service may have been destroyed during the wait, so this test must come before any
    // further use of its members.
    if (auto self = weak.lock(); !self || !*self) co_return;
    elapsed += engine::Time::DeltaTime();
  }
  bool refused = remote.refuseFetch();
  Error("Not fetched in 1 sec! Fetch disabled!");
  // Refusing succeeds when no fetch has been applied yet; the built-in configuration is then used
  // and the kill switch is not consulted. If a fetch slipped in first, its values go through
  // ApplyRemoteConfig as usual.
  if (refused || !remote.isInitialized()) {
    ConfigureClient(remote.getConfig());
  } else if (!ApplyRemoteConfig()) {
    co_return;
  }
  ServerInit();
}

// The result is dropped on purpose of the split: this routine applies values and leaves the client
// start to LoadConfig.
engine::Routine ServerService::OnInitializedRoutine() {
  std::weak_ptr<ServerService*> weak = self_;
  auto& remote = Config();
  while (!remote.isInitialized()) {
    co_await engine::NextFrame{};
    if (auto self = weak.lock(); !self || !*self) co_return;
  }
  ApplyRemoteConfig();
}

void ServerService::ServerInit() {
  TrelkCommunicator* communicator = communicator_.Get();
  if (!communicator) {
    Error("no communicator: cannot start the client");
    return;
  }
  // Marks the next loss as belonging to a new attempt, so OnConnectionFailed handles it even while
  // a binding collision is pending.
  _attemptSinceFailure = true;
  ++_clientStarts;
  communicator->RestoreConnectionAttempts = 0;
  communicator->StartCommunicator(true);
  server_api::TrelkApi::Initialize();
  // One login service waits for a login at a time: an earlier one still
  // hooked would report this client's losses as its own.
  if (auto previous = _login.lock()) previous->Dispose();
  _login.reset();
  try {
    if (auto login = _lazyLoginService ? _lazyLoginService->GetService() : nullptr) {
      // Stored before LoginInit, so that a login service whose initialisation throws can still be
      // disposed of by the next start. A missing or failing login service does not stop the
      // client.
      _login = login;
      login->LoginInit();
    }
  } catch (const std::exception& e) {
    Error(std::string("no login service: ") + e.what());
  }
}

void ServerService::OnConnectionSucceeded() {
  _fbTrigger = false;
  if (auto* analytics = AnalyticCore::Instance()) analytics->CastServerConnect("success");
  EventController::Invoke(EventMessage::OnTrelkConnected);
}

// A socket that opens only to have its login refused is no success: the
// quick reconnects count on until a login goes through.
void ServerService::OnLoggedIn() { _reconnectionCounter = 0; }

// Handles a loss that the communicator will not restore itself. The early returns come before any
// state changes, so an ignored report neither stops coroutines nor uses up a quick reconnect.
void ServerService::OnConnectionFailed(bool willRestore) {
  if (willRestore) return;
  if (_softRestarting) {
    Error("OnConnectionFailed during a soft restart: the start scene connects again");
    return;
  }
  if (_fbTrigger && !_attemptSinceFailure) {
    // A second report of the same loss while a binding collision is settled.
    Error("OnConnectionFailed skip");
    return;
  }
  _attemptSinceFailure = false;
  // Cancels a pending configuration wait or delayed reconnect. It must come before Reconnect,
  // whose Start launches a new coroutine that would otherwise be stopped too.
  core::CoroutineController::StopAllCoroutines();
  Error("OnConnectionFailed");
  EventController::Invoke(EventMessage::OnDisconnect);
  // Without a login in between, losses one to three reconnect at once. The fourth resets the
  // counter and takes the popup or the delay, and the fifth is quick again.
  if (_reconnectionCounter < kMaxQuickReconnects) {
    ++_reconnectionCounter;
    Reconnect();
    return;
  }
  _reconnectionCounter = 0;
  // A missing "tutor" counts as 1 here, unlike in KillSwitchHolds, so the popup needs a stored 0
  // as well as the start scene.
  if (PlayerPrefsHelper::GetInt("tutor", 1) == 0 &&
      engine::SceneManager::GetActiveScene().Name() == kStartScene) {
    ShowDisconnectPopup();
  } else {
    core::CoroutineController::StartCoroutine(ReconnectRoutine(), "ReconnectRoutine");
  }
}

engine::Routine ServerService::ReconnectRoutine() {
  std::weak_ptr<ServerService*> weak = self_;
  co_await engine::WaitForSeconds{kReconnectDelay};
  if (auto self = weak.lock(); self && *self) (*self)->Reconnect();
}

// Does nothing once Dispose has released the communicator. The Reconnect event goes out after
// Start has been called, which does not mean that a connection exists yet.
void ServerService::Reconnect() {
  if (!communicator_.IsAlive()) return;
  _isReconnect = true;
  Error("Reconnect");
  Start();
  EventController::Invoke(EventMessage::Reconnect);
}

void ServerService::OnSoftRestart() {
  // Raised before Disconnect, so that a failure reported from within that call is already ignored.
  _softRestarting = true;
  core::CoroutineController::StopAllCoroutines();
  if (auto* communicator = communicator_.Get()) communicator->Disconnect();
  EventController::Invoke(EventMessage::OnDisconnect);
}

// Stays set until a connection succeeds. Meanwhile the first loss after an attempt is handled and
// further reports are skipped until ServerInit makes another attempt.
void ServerService::OnBindCollision() { _fbTrigger = true; }

void ServerService::ShowDisconnectPopup() {
  auto* caster = ui::popups::IDisconnectPopupCaster::Current();
  if (!caster) {
    Error("connection lost; no connection-lost popup to show");
    return;
  }
  ui::popups::DisconnectPopupData data;
  data._disconnectTitle = ui::popups::DisonnectTitle::TITLE;
  data._disconnectNote = ui::popups::DisonnectNote::NOTE_DEFAULT;
  data._disconnectBtn = ui::popups::DisonnectBtn::CONNECT;
  std::weak_ptr<ServerService*> weak = self_;
  // The button calls Start directly, so it neither sets _isReconnect nor sends the Reconnect
  // event. The weak pointer covers a popup that outlives the service.
  data.btCallback = [weak] {
    if (auto self = weak.lock(); self && *self) (*self)->Start();
  };
  caster->CastDisconnectPopup(data, 0.0f);
}

void ServerService::Dispose() {
  Error("ServerService is disposed");
  // The communicator outlives the container at shut-down: its last failure
  // report must not start a new client.
  communicatorHooks_.Clear();
  // Event subscriptions last until destruction. With this reference empty, a late scene load or
  // disconnect event cannot start the client, because ServerInit returns early.
  communicator_.Reset();
}

void ServerService::ProcessTrelkMessage(const std::string& messageType, const std::string& errorCode,
                                        const TrelkObjectPtr& data, int requestID) {
  // Credentials never reach the log.
  engine::Log::Info(std::string(kTag) + "ProcessTrelkMessage - " + messageType + " => ErrorCode: " + errorCode +
                    " - Data: " + (data ? server_client::MaskedJSONString(*data) : std::string()));
  // Null data becomes an empty object, so listeners and the login handling below get a valid
  // pointer.
  TrelkObjectPtr body = data ? data : std::make_shared<TrelkObject>();
  EventController::Invoke(EventMessage::OnServerResponse, messageType, errorCode, body, requestID);
  if (messageType != "user.login") return;
  // Runs after the broadcast, so listeners to this reply still see the previous connection id. A
  // refused login overwrites it too, and a missing field leaves an empty string, not nullopt.
  _connectionID = body->SafeGetString("connectionID", "");
  // The client library counts "alreadyLoggedIn" as a successful login too.
  if (errorCode == "ok" || errorCode == "alreadyLoggedIn") HandleLogin(*body);
}

void ServerService::HandleLogin(const TrelkObject& data) {
  std::string id = data.SafeGetString("id", "");
  // Keeps a missing name apart from an empty one: missing leaves the player's name alone, while
  // empty is set as given.
  std::optional<std::string> name;
  if (data.ContainsKey("name")) name = data.SafeGetString("name", "");

  std::string stored = PlayerPrefsHelper::GetString("id", "0");
  // "0" stands for no stored account. A first login as 42 is therefore no change, while 42
  // followed by 57 is.
  if (stored != "0" && stored != id) {
    Error("user changed: " + stored + " -> " + id);
    // The prize track jumps to the new account's experience.
    if (auto* track = ui::menus::ILevelProgressTrack::Current()) {
      track->Unlock();
      track->SetUserChanged();
    }
    if (auto* analytics = AnalyticCore::Instance()) analytics->CastChangeUser(id);
  }
  Error("SetExternalUserId user id = " + id);
  // The push service, once its manager has started it.
  const auto push = platform::sdk::IPushNotifications::Current();
  if (PlayerPrefsHelper::GetInt("policy", 0) == 1) {
    Error("UserDidProvideConsent FROM PREFS user id = " + id);
    if (push) push->UserDidProvideConsent(true);
  }
  if (push) push->SetExternalUserId(id);
  // Sent before the new id is stored and the name is set, so listeners that read the "id"
  // preference here still get the previous account.
  EventController::Invoke(EventMessage::OnAuthorized);
  PlayerPrefsHelper::SetString("id", id);

  bool justRegistered = false;
  if (auto* communicator = communicator_.Get()) justRegistered = communicator->Auth().JustRegistered();
  if (!justRegistered && !name) {
    Error("login reply without a name: the player name stays");
    return;
  }
  // Dereferencing is valid because a missing name has already returned for existing accounts. A
  // name of 20 UTF-16 units is kept; one of 21 falls through to the default, such as "User57" for
  // id 57.
  if (!justRegistered && server_client::utf8::Utf16Length(*name, name->size()) <= 20) {
    Velkor::Player::SetName(*name);
    return;
  }
  // New accounts also end here, whatever name the reply carried, and get avatar 1 both in the
  // preferences and, when the action API exists, on the server.
  Velkor::Player::SetName("User" + id);
  PlayerPrefsHelper::SetInt("AvaImageId", 1);
  if (const auto& action = server_api::TrelkApi::Action()) action->UserSetAvatar(1);
}

}  // namespace services
