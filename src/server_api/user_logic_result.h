#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"
#include "server_client/trelk_value.h"

namespace server_api {

// The shape of one logic result; no module builds it. `custom` is kept as
// it came and written back unchanged.
class UserLogicResult : public server_client::ITrelkObjectConvertable {
 public:
  std::string name;
  std::string type;
  std::string stringID;
  server_client::TrelkValue custom;
  std::int32_t nodeID = 0;
  bool onFail = false;
  std::int32_t itemID = 0;
  std::int32_t value = 0;

  UserLogicResult() = default;
  // Null: every field keeps its default.
  explicit UserLogicResult(const server_client::TrelkObject* data);
  explicit UserLogicResult(const server_client::TrelkObject& data) : UserLogicResult(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
