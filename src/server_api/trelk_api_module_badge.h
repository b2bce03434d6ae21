/*
 * Declares a module with a single request on top of TrelkApiBase; the result comes through a
 * callback that may be left empty.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server_api/trelk_api_base.h"
#include "server_api/user_badge.h"

namespace server_api {

// The player's badges.
class TrelkApiModuleBadge : public TrelkApiBase {
 public:
  using GetCallback = std::function<void(const std::string& errorCode, const std::vector<UserBadge>& list)>;

  TrelkApiModuleBadge() = default;

  bool Get(GetCallback callback = {});
};

}  // namespace server_api
