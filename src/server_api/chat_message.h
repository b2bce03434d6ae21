#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One line of a chat channel.
class ChatMessage : public server_client::ITrelkObjectConvertable {
 public:
  std::string info;
  std::string line;
  std::int32_t ts = 0;
  bool isSystem = false;

  ChatMessage() = default;
  // Null: every field keeps its default.
  explicit ChatMessage(const server_client::TrelkObject* data);
  explicit ChatMessage(const server_client::TrelkObject& data) : ChatMessage(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
