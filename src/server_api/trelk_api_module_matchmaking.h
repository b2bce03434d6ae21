#pragma once

#include "server_api/trelk_api_base.h"

namespace server_api {

// Race matchmaking requests and the push "matchmaking.start". Created by the facade only; its
// requests build on TrelkApiBase like every module's.
class TrelkApiModuleMatchmaking : public TrelkApiBase {
 public:
  TrelkApiModuleMatchmaking() = default;
};

}  // namespace server_api
