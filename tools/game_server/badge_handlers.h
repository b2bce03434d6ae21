#pragma once

// The badges ("badge.get"): none are awarded here, so the list is empty.

#include <memory>
#include <string>

#include "request.h"

namespace game_server {

class BadgeHandlers {
 public:
  void Register(Dispatch& dispatch) { dispatch.Add("badge.get", this, &BadgeHandlers::BadgeGet); }

 private:
  std::string BadgeGet(Request& r) {
    r.out.Set("list", std::make_shared<server_client::TrelkList>());
    return "ok";
  }
};

}  // namespace game_server
