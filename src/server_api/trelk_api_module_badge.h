#pragma once

#include "server_api/trelk_api_base.h"

namespace server_api {

// The player's badges ("badge.get"). Created by the facade only; its
// requests build on TrelkApiBase like every module's.
class TrelkApiModuleBadge : public TrelkApiBase {
 public:
  TrelkApiModuleBadge() = default;
};

}  // namespace server_api
