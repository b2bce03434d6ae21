#pragma once

#include <functional>
#include <memory>

#include "interfaces/core/inject.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "interfaces/services/i_character_service.h"
#include "services/i_login_service.h"
#include "services/i_server_service.h"

namespace server_client {
class TrelkCommunicator;
}

namespace services {

// Carries one connection attempt from the library's login to the start of
// the profile load: waits for the design tables, then for the connection
// id, then asks the character service for the game variables. A new one
// serves each client start; it keeps itself alive through its hooks on the
// communicator until it is done with them. Main thread only.
class LoginService : public ILoginService, public std::enable_shared_from_this<LoginService> {
 public:
  using Dependencies = core::Inject<IServerService, ICharacterService>;

  // Table polls that may find the tables missing before giving up.
  static constexpr int kMaxTablePolls = 15;

  // Where the state of the design tables is read.
  struct TablesProbe {
    std::function<bool()> loaded;
    std::function<bool()> failed;
  };
  // TrelkApi's tables, the ones the game loads.
  static TablesProbe GameTables();

  LoginService(std::shared_ptr<IServerService> serverService, std::shared_ptr<ICharacterService> characterService,
               TablesProbe tables = GameTables());
  ~LoginService() override;

  void LoginInit() override;
  // Retired by a newer client start: lets go of the communicator.
  void Dispose() override;

  int TableLoadFailCount() const { return _tableLoadFailCount; }
  bool Hooked() const { return !hooks_.Empty(); }
  // Across the process: login runs begun (one per client start), and those
  // still hooked on the communicator (one at most, while a login is awaited).
  static int Begun();
  static int StillHooked();
  static void ResetProcessState();

 private:
  void OnLogin();
  void OnGameConnectionFailed(bool willRestore);
  void Unhook();
  platform::engine::Routine TablesRoutine();
  platform::engine::Routine OnLoginRoutine();

  std::shared_ptr<IServerService> _serverService;
  std::shared_ptr<ICharacterService> _characterService;
  TablesProbe _tables;
  int _tableLoadFailCount = 0;
  platform::engine::WeakRef<server_client::TrelkCommunicator> communicator_;
  // The communicator's reports, which hold this login until it unhooks.
  platform::engine::Subscriptions hooks_;
};

}  // namespace services
