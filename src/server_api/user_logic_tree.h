#pragma once

#include <cstdint>

#include "server_api/user_logic_node.h"
#include "server_client/trelk_object.h"

namespace server_api {

// One active logic tree of the player with its current node (always built:
// with default fields when the map has no node).
class UserLogicTree : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  UserLogicNode node;

  UserLogicTree() = default;
  // Null: every field keeps its default.
  explicit UserLogicTree(const server_client::TrelkObject* data);
  explicit UserLogicTree(const server_client::TrelkObject& data) : UserLogicTree(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
