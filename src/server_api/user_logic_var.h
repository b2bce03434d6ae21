#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One variable (counter or timer) of a logic-tree node.
class UserLogicVar : public server_client::ITrelkObjectConvertable {
 public:
  std::string type;
  std::string name;
  std::int32_t value = 0;
  std::int32_t maxValue = 0;
  float condValue = 0.0f;

  UserLogicVar() = default;
  // Null: every field keeps its default.
  explicit UserLogicVar(const server_client::TrelkObject* data);
  explicit UserLogicVar(const server_client::TrelkObject& data) : UserLogicVar(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
