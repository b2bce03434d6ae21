#pragma once

#include "server_api/trelk_api_base.h"

namespace server_api {

// Logic-tree requests and pushes. Created by the facade only; its
// requests build on TrelkApiBase like every module's.
class TrelkApiModuleLogic : public TrelkApiBase {
 public:
  TrelkApiModuleLogic() = default;
};

}  // namespace server_api
