#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One clan. Takes its map explicitly (null gives the defaults).
class ClanInfo : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;

  // Null: every field keeps its default.
  explicit ClanInfo(const server_client::TrelkObject* data);
  explicit ClanInfo(const server_client::TrelkObject& data) : ClanInfo(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
