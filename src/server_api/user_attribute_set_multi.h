#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One entry of a multi-attribute write; "action" names what the server does
// with it.
class UserAttributeSetMulti : public server_client::ITrelkObjectConvertable {
 public:
  std::string key;
  server_client::TrelkValue val;
  std::string action;

  UserAttributeSetMulti() = default;
  // Null: every field keeps its default.
  explicit UserAttributeSetMulti(const server_client::TrelkObject* data);
  explicit UserAttributeSetMulti(const server_client::TrelkObject& data) : UserAttributeSetMulti(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
