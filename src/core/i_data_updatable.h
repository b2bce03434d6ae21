#pragma once

#include "server_client/trelk_object.h"

namespace core {

// A record refreshed in place from a server map and matched to one by its id.
class IDataUpdatable {
 public:
  virtual ~IDataUpdatable() = default;
  virtual void UpdateData(const server_client::TrelkObject& data) = 0;
  virtual bool EqualsById(const server_client::TrelkValue& other_id) const = 0;
};

}  // namespace core
