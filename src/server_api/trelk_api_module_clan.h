#pragma once

#include "server_api/trelk_api_base.h"

namespace server_api {

// Clan requests and the push "clan.msg". Created by the facade only; its
// requests build on TrelkApiBase like every module's.
class TrelkApiModuleClan : public TrelkApiBase {
 public:
  TrelkApiModuleClan() = default;
};

}  // namespace server_api
