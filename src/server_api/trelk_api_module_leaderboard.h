#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server_api/leaderboard_record.h"
#include "server_api/trelk_api_base.h"

namespace server_api {

// Leaderboard pages with the player's own row, and the player's place. The
// arguments after the board id are sent only when set (not 0, not false).
class TrelkApiModuleLeaderboard : public TrelkApiBase {
 public:
  using GetCallback = std::function<void(const std::string& errorCode, const std::string& boardID,
                                         const std::vector<LeaderboardRecord>& list, const LeaderboardRecord& self,
                                         float timeLeft, std::int32_t period, std::int32_t startTS,
                                         std::int32_t endTS)>;
  using PlaceCallback = std::function<void(const std::string& errorCode, const std::string& boardID)>;

  TrelkApiModuleLeaderboard() = default;

  bool Get(const std::string& boardID, std::int32_t minPlace = 0, std::int32_t limit = 0, bool getSelf = false,
           bool getPrev = false, std::int32_t entityID = 0, GetCallback callback = {});
  bool Place(const std::string& boardID, std::int32_t entityID = 0, bool getPrev = false,
             PlaceCallback callback = {});
};

}  // namespace server_api
