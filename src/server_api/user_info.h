#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// A user named by id.
class UserInfo : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;

  UserInfo() = default;
  // Null: every field keeps its default.
  explicit UserInfo(const server_client::TrelkObject* data);
  explicit UserInfo(const server_client::TrelkObject& data) : UserInfo(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
