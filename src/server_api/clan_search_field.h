#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One criterion of a clan search, built by the caller.
class ClanSearchField : public server_client::ITrelkObjectConvertable {
 public:
  std::string name;
  std::string oper;
  server_client::TrelkValue value;

  ClanSearchField() = default;
  // Null: every field keeps its default.
  explicit ClanSearchField(const server_client::TrelkObject* data);
  explicit ClanSearchField(const server_client::TrelkObject& data) : ClanSearchField(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
