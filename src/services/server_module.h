#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace services {

// A service that handles server messages: the server service hears them from
// the communicator, the others through "OnServerResponse".
class ServerModule {
 public:
  virtual ~ServerModule() = default;
  virtual void ProcessTrelkMessage(const std::string& messageType, const std::string& errorCode,
                                   const server_client::TrelkObjectPtr& data, int requestID) = 0;
};

}  // namespace services
