#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One server-side game variable, its value as the server sent it.
class GameVariable : public server_client::ITrelkObjectConvertable {
 public:
  std::string key;
  server_client::TrelkValue val;

  GameVariable() = default;
  // Null: every field keeps its default.
  explicit GameVariable(const server_client::TrelkObject* data);
  explicit GameVariable(const server_client::TrelkObject& data) : GameVariable(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
