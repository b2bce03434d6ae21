#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interfaces/core/i_disposable.h"
#include "core/i_service_provider.h"
#include "interfaces/core/inject.h"
#include "interfaces/services/matchmaking_start_data.h"
#include "interfaces/services/records_fwd.h"
#include "interfaces/services/room_user_data.h"

namespace core {

// What race and matchmaking code needs: the garage's car data and the race
// line-up. Each call resolves its service anew and forwards to it; a service
// the container cannot give is logged and the call answers empty.
class GameController : public IDisposable {
 public:
  using Dependencies = Inject<IServiceProvider>;
  explicit GameController(std::shared_ptr<IServiceProvider> serviceProvider);
  ~GameController() override;

  // The live facade; nullptr before start-up and after shut-down.
  static GameController* Instance();

  bool IsRewardAdAvailable();
  std::vector<std::shared_ptr<ui::menus::CarData>> CarData();
  // Null before the first match.
  std::shared_ptr<services::MatchmakingStartData> MatchmakingUsersData();
  std::vector<services::RoomUserData> RoomUsers();
  std::vector<std::string> GetOpponentsIds();
  // The player gave the search up.
  void OnMMCancelClick();
  std::shared_ptr<ui::menus::CarData> GetSelectedCarData();
  std::shared_ptr<ui::menus::CarData> GetCarDataById(int id);
  std::string GetRandomCarName();

  void Dispose() override;

 private:
  std::shared_ptr<IServiceProvider> _serviceProvider;
};

}  // namespace core
