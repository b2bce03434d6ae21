#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server_client/trelk_object.h"

namespace server_api {

// The reward of a new level. Its "rewards" stay plain maps; they are absent when
// the key is, and a value that is not a list of maps refuses the reply.
class ChestContentsReward : public server_client::ITrelkObjectConvertable {
 public:
  std::string type;
  std::int32_t id = 0;
  std::optional<std::vector<server_client::TrelkObjectPtr>> rewards;
  std::int32_t softMoney = 0;
  std::int32_t hardMoney = 0;

  ChestContentsReward() = default;
  // Null: every field keeps its default.
  explicit ChestContentsReward(const server_client::TrelkObject* data);
  explicit ChestContentsReward(const server_client::TrelkObject& data) : ChestContentsReward(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
