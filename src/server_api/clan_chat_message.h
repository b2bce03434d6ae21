#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One line of the clan chat.
class ClanChatMessage : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t userID = 0;
  std::string info;
  std::string line;
  std::int32_t ts = 0;
  bool isSystem = false;

  ClanChatMessage() = default;
  // Null: every field keeps its default.
  explicit ClanChatMessage(const server_client::TrelkObject* data);
  explicit ClanChatMessage(const server_client::TrelkObject& data) : ClanChatMessage(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
