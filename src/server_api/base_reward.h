#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One item of a chest's or a level's reward.
class BaseReward : public server_client::ITrelkObjectConvertable {
 public:
  std::string type;
  std::int32_t id = 0;
  std::int32_t amount = 0;

  BaseReward() = default;
  // Null: every field keeps its default.
  explicit BaseReward(const server_client::TrelkObject* data);
  explicit BaseReward(const server_client::TrelkObject& data) : BaseReward(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
