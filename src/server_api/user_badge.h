#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One badge of the player.
class UserBadge : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  std::string stringID;
  std::int32_t level = 0;
  std::int32_t count = 0;
  std::int32_t total = 0;
  float condValue = 0.0f;

  UserBadge() = default;
  // Null: every field keeps its default.
  explicit UserBadge(const server_client::TrelkObject* data);
  explicit UserBadge(const server_client::TrelkObject& data) : UserBadge(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
