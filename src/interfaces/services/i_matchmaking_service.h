#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interfaces/core/i_disposable.h"
#include "interfaces/services/matchmaking_start_data.h"
#include "interfaces/services/room_user_data.h"

namespace services {

// Race matchmaking up to the hand-over to the realtime room.
class IMatchmakingService : public core::IDisposable {
 public:
  virtual std::vector<RoomUserData> RoomUsers() const = 0;
  // Null before the first match.
  virtual std::shared_ptr<MatchmakingStartData> MatchmakingUsersData() const = 0;
  // In line-up order, every racer but the player: "bot" or the id as text.
  virtual std::vector<std::string> GetOpponentsIds() = 0;
  // The player gave the search up (the menu has taken the player out of the
  // queue): it is over.
  virtual void OnMMCancelClick() = 0;
};

}  // namespace services
