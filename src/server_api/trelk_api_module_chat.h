#pragma once

#include "server_api/trelk_api_base.h"

namespace server_api {

// Chat requests and the push "chat.msg". Created by the facade only; its
// requests build on TrelkApiBase like every module's.
class TrelkApiModuleChat : public TrelkApiBase {
 public:
  TrelkApiModuleChat() = default;
};

}  // namespace server_api
