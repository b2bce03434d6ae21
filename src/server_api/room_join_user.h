#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One member of a race room.
class RoomJoinUser : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  std::string name;
  bool isOwner = false;

  RoomJoinUser() = default;
  // Null: every field keeps its default.
  explicit RoomJoinUser(const server_client::TrelkObject* data);
  explicit RoomJoinUser(const server_client::TrelkObject& data) : RoomJoinUser(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
