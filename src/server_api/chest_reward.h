#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server_api/base_reward.h"
#include "server_client/trelk_object.h"

namespace server_api {

// What a chest bought with hard currency gives.
class ChestReward : public server_client::ITrelkObjectConvertable {
 public:
  std::string type;
  std::int32_t id = 0;
  std::optional<std::vector<BaseReward>> rewards;
  std::int32_t softMoney = 0;
  std::int32_t hardMoney = 0;

  ChestReward() = default;
  // Null: every field keeps its default.
  explicit ChestReward(const server_client::TrelkObject* data);
  explicit ChestReward(const server_client::TrelkObject& data) : ChestReward(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
