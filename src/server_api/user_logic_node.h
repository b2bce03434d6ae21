#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "server_api/user_logic_var.h"
#include "server_client/trelk_object.h"

namespace server_api {

// The player's current node of a logic tree. Built from no map it has no
// vars list at all; from a map without "vars", an empty one.
class UserLogicNode : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  std::int32_t completion = 0;
  std::optional<std::vector<UserLogicVar>> vars;

  UserLogicNode() = default;
  // Null: every field keeps its default.
  explicit UserLogicNode(const server_client::TrelkObject* data);
  explicit UserLogicNode(const server_client::TrelkObject& data) : UserLogicNode(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
