#pragma once

#include "server_api/trelk_api_base.h"

namespace server_api {

// Leaderboard requests. Created by the facade only; its
// requests build on TrelkApiBase like every module's.
class TrelkApiModuleLeaderboard : public TrelkApiBase {
 public:
  TrelkApiModuleLeaderboard() = default;
};

}  // namespace server_api
