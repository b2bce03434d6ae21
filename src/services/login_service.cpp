/*
 * Carries one login from the communicator's success signal to a known connection ID. The signal
 * starts a routine that polls for the game tables, and this one starts a second routine that waits
 * for the ID, drops the hooks and reports the user. A failed connection drops the hooks and is
 * announced by event instead. Hooks and routines keep the object alive through shared_from_this,
 * so a login must be owned by a shared_ptr.
 */
#include "services/login_service.h"

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "services/analytic_core.h"

namespace services {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;
using server_client::TrelkCommunicator;

namespace {

constexpr const char* kTag = "<color=cyan>[LoginService]: </color>";
void Info(const std::string& text) { engine::Log::Info(std::string(kTag) + text); }

// Totals over all logins of the process: begun only grows until it is reset, while hooked falls
// again when a login unhooks.
struct Counts {
  int begun = 0;
  int hooked = 0;
};
Counts& Process() {
  static Counts counts;
  return counts;
}

}  // namespace

LoginService::TablesProbe LoginService::GameTables() {
  TablesProbe probe;
  probe.loaded = &server_api::TrelkApi::TablesLoaded;
  probe.failed = &server_api::TrelkApi::TablesFailed;
  return probe;
}

int LoginService::Begun() { return Process().begun; }
int LoginService::StillHooked() { return Process().hooked; }
void LoginService::ResetProcessState() { Process() = Counts{}; }

LoginService::LoginService(std::shared_ptr<IServerService> serverService,
                           std::shared_ptr<ICharacterService> characterService, TablesProbe tables)
    : _serverService(std::move(serverService)),
      _characterService(std::move(characterService)),
      _tables(std::move(tables)) {}

LoginService::~LoginService() { engine::Log::Error(std::string(kTag) + "LoginService is disposed"); }

void LoginService::LoginInit() {
  TrelkCommunicator* communicator = TrelkCommunicator::Instance();
  // Returns before the counters change, so a login without a communicator counts as neither begun
  // nor hooked.
  if (!communicator) return;
  communicator_ = engine::WeakRef<TrelkCommunicator>(communicator);
  ++Process().begun;
  ++Process().hooked;
  // The hooks hold this login until it unhooks itself.
  auto self = shared_from_this();
  hooks_ += communicator->LoginSucceeded.Connect([self] { self->OnLogin(); });
  hooks_ += communicator->ConnectionFailed.Connect([self](bool willRestore) { self->OnGameConnectionFailed(willRestore); });
}

void LoginService::Dispose() {
  // A login that has finished or failed has already unhooked, so disposing of it does nothing.
  if (!Hooked()) return;
  Info("retired by a newer client start");
  auto self = shared_from_this();  // the hooks may hold the last reference
  Unhook();
}

// The count is lowered before the hooks are cleared and only while they are in place, so a second
// call does not lower it twice. Clearing may release the last reference, which is why callers hold
// their own.
void LoginService::Unhook() {
  if (Hooked()) --Process().hooked;
  hooks_.Clear();
}

void LoginService::OnLogin() { core::CoroutineController::StartCoroutine(TablesRoutine(), "TablesRoutine"); }

engine::Routine LoginService::TablesRoutine() {
  // Lives in the coroutine's frame and keeps the login alive across the waits, even if the hooks
  // are cleared meanwhile.
  auto self = shared_from_this();
  _tableLoadFailCount = 0;
  Info("Loading Tables");
  for (;;) {
    Info("Loading Tables " + std::to_string(_tableLoadFailCount));
    co_await engine::WaitForSeconds{1.0f};
    // Loaded tables alone are not enough: while the communicator does not exist, the poll counts
    // as failed.
    if (_tables.loaded && _tables.loaded() && TrelkCommunicator::InstanceInitialized()) {
      if (auto* analytics = AnalyticCore::Instance()) analytics->CastDataLoaded("tables");
      EventController::Invoke(EventMessage::OnTablesLoaded);
      Info("Login to TrelkServer");
      core::CoroutineController::StartCoroutine(OnLoginRoutine(), "OnLoginRoutine");
      co_return;
    }
    // The count starts at 0 and is tested before it is raised, so a limit of 3 would allow four
    // polls, about four seconds. A reported table failure ends the loop at once.
    if (_tableLoadFailCount < kMaxTablePolls && !(_tables.failed && _tables.failed())) {
      ++_tableLoadFailCount;
      continue;
    }
    break;
  }
  // The first-run tutorial plays offline: no popup over it.
  if (core::PlayerPrefsHelper::GetInt("tutor", 0) != 0) co_return;
  // Reached also when "tutor" was never stored, as it then reads as 0. The connection is closed
  // before the popup appears.
  Info("Tables loading failed");
  if (auto* communicator = communicator_.Get()) communicator->Disconnect();
  if (_serverService) _serverService->ShowDisconnectPopup();
}

engine::Routine LoginService::OnLoginRoutine() {
  auto self = shared_from_this();
  while (!_serverService || !_serverService->ConnectionID()) co_await engine::NextFrame{};
  Info("Logged in to TrelkServer");
  // From here on a lost connection no longer reaches this login, so it cannot be reported as a
  // failed one after its success.
  Unhook();
  auto* analytics = AnalyticCore::Instance();
  std::int32_t userId = 0;
  // If the communicator is gone by now, the user ID stays 0 and is reported as such.
  if (auto* communicator = communicator_.Get()) userId = communicator->Auth().UserID();
  if (analytics) analytics->SetUserId(std::to_string(userId));
  engine::Log::Warning(std::string(kTag) + "ConnectionID " + _serverService->ConnectionID().value_or(""));
  if (analytics) analytics->CastServerLogin("success");
  if (_characterService) _characterService->GetVars();
}

void LoginService::OnGameConnectionFailed(bool) {
  auto self = shared_from_this();  // the last hook may be going
  if (auto* analytics = AnalyticCore::Instance()) analytics->CastServerLogin("fail");
  // Done before the event, so listeners that react to the failure find this login already
  // unhooked.
  Unhook();
  EventController::Invoke(EventMessage::OnGameConnectionFailed);
  Info("Game Connection failed");
}

}  // namespace services
