#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interfaces/ui/popups/i_popup_service.h"
#include "interfaces/core/inject.h"
#include "core/lazy_service.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "server_client/trelk_object.h"
#include "services/i_login_service.h"
#include "services/i_server_service.h"
#include "services/server_module.h"

namespace server_client {
class TrelkCommunicator;
}

namespace services {

// Owns the game's connection to the game server for the run: the start step
// on the start scene (remote configuration, client start, a new login
// service), the reconnect policy, the fan-out of every server message as
// "OnServerResponse" and the handling of the "user.login" reply. Survives
// soft restarts. Main thread only.
class ServerService : public IServerService, public ServerModule {
 public:
  using Dependencies = core::Inject<core::LazyService<ILoginService>, ui::popups::IPopupService>;

  // What the service reads of the remote configuration; AppConfig by default.
  struct RemoteConfig {
    std::function<bool()> isInitialized;
    std::function<void()> init;
    // Ignore later fetches; false when one had already been applied.
    std::function<bool()> refuseFetch;
    std::function<bool()> getDisabled;
    std::function<bool()> isLive;
    // The built-in configuration of the mode in force.
    std::function<server_client::TrelkObjectPtr()> getConfig;
    // The replacement configuration, or nullptr.
    std::function<server_client::TrelkObjectPtr()> getNewConfig;
  };
  static RemoteConfig AppConfigRemote();
  static void SetRemoteConfig(std::optional<RemoteConfig> remote);

  ServerService(std::shared_ptr<core::LazyService<ILoginService>> lazyLoginService,
                std::shared_ptr<ui::popups::IPopupService> popupService);
  ~ServerService() override;

  std::int64_t UnixEpoch() const override { return 0; }
  bool IsReconnect() const override { return _isReconnect; }
  void SetIsReconnect(bool value) override { _isReconnect = value; }
  std::optional<std::string> ConnectionID() const override { return _connectionID; }
  void ShowDisconnectPopup() override;
  void Dispose() override;

  void ProcessTrelkMessage(const std::string& messageType, const std::string& errorCode,
                           const server_client::TrelkObjectPtr& data, int requestID) override;

  // The start step: configuration wait, then the client start.
  void Start();
  int ReconnectionCounter() const { return _reconnectionCounter; }
  // Client starts made in this run (each with a new login service).
  int ClientStarts() const { return _clientStarts; }

 private:
  void OnSceneLoaded(int index);
  void OnConnectionFailed(bool willRestore);
  void OnConnectionSucceeded();
  void OnLoggedIn();
  void OnSoftRestart();
  void OnBindCollision();
  void Reconnect();
  void ServerInit();
  // Applies the fetched values once per pass; false while the new-version
  // popup holds the game.
  bool ApplyRemoteConfig();
  bool KillSwitchHolds();
  void ConfigureClient(const server_client::TrelkObjectPtr& config);
  void HandleLogin(const server_client::TrelkObject& data);
  platform::engine::Routine LoadConfig();
  platform::engine::Routine OnInitializedRoutine();
  platform::engine::Routine ReconnectRoutine();
  void HookCommunicator();

  bool _isReconnect = false;
  std::optional<std::string> _connectionID;
  int _reconnectionCounter = 0;
  bool _fbTrigger = false;
  // A connection attempt has been made since the last handled failure.
  bool _attemptSinceFailure = true;
  bool _remoteApplied = false;
  bool _clientHeld = false;
  bool _clientConfigured = false;
  // From a soft restart until the start scene starts the client again: the
  // restart's own disconnect must not start one too.
  bool _softRestarting = false;
  int _clientStarts = 0;
  // The login service of the last client start, retired by the next one.
  std::weak_ptr<ILoginService> _login;
  std::shared_ptr<core::LazyService<ILoginService>> _lazyLoginService;
  std::shared_ptr<ui::popups::IPopupService> _popupService;

  platform::engine::WeakRef<server_client::TrelkCommunicator> communicator_;
  std::shared_ptr<ServerService*> self_;
  platform::engine::Subscriptions subscriptions_;
  // The communicator's reports; dropped on disposal, since the communicator
  // outlives the container.
  platform::engine::Subscriptions communicatorHooks_;
};

}  // namespace services
