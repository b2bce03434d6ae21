#pragma once

#include <vector>

#include "server_api/base_reward.h"
#include "server_api/chest_contents_reward.h"

namespace services {

// A level's reward as the chest service hands it on: the base record with
// its rewards typed (they take the place of the base's raw list).
class ChestContentsRewardForLevel : public server_api::ChestContentsReward {
 public:
  std::vector<server_api::BaseReward> rewards;
};

}  // namespace services
