#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// The player's clan. Takes its map explicitly (null gives the defaults).
class ClanData : public server_client::ITrelkObjectConvertable {
 public:
  std::string name;

  // Null: every field keeps its default.
  explicit ClanData(const server_client::TrelkObject* data);
  explicit ClanData(const server_client::TrelkObject& data) : ClanData(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
