#pragma once

#include "server_api/trelk_api_base.h"

namespace server_api {

// "action.run" actions and the pushes "game.finished", "user.level" and "user.energy". Created by the facade only; its
// requests build on TrelkApiBase like every module's.
class TrelkApiModuleAction : public TrelkApiBase {
 public:
  TrelkApiModuleAction() = default;
};

}  // namespace server_api
