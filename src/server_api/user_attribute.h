#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One attribute entry: its key and the value as it came.
class UserAttribute : public server_client::ITrelkObjectConvertable {
 public:
  std::string key;
  server_client::TrelkValue val;

  UserAttribute() = default;
  // Null: every field keeps its default.
  explicit UserAttribute(const server_client::TrelkObject* data);
  explicit UserAttribute(const server_client::TrelkObject& data) : UserAttribute(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
