#pragma once

#include "server_api/chest_contents_reward.h"
#include "server_client/trelk_object.h"

namespace services {

// One level-up as the "user.level" push tells it.
struct UserLevelData {
  int level = 0;
  server_api::ChestContentsReward reward;

  static UserLevelData From(const server_client::TrelkObject& data) {
    UserLevelData out;
    out.level = data.SafeGetValue<std::int32_t>("level", 0);
    if (auto reward = data["reward"].AsObject()) out.reward = server_api::ChestContentsReward(*reward);
    return out;
  }
};

}  // namespace services
