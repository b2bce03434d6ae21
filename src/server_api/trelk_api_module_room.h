#pragma once

#include "server_api/trelk_api_base.h"

namespace server_api {

// Race-room requests and pushes. Created by the facade only; its
// requests build on TrelkApiBase like every module's.
class TrelkApiModuleRoom : public TrelkApiBase {
 public:
  TrelkApiModuleRoom() = default;
};

}  // namespace server_api
