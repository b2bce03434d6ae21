#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server_client/trelk_object.h"

namespace server_client {
class TrelkCommunicatorRequest;
}

namespace server_api {

// Base of the API modules: the one way a module makes a request, and the
// reading of a reply's data.
class TrelkApiBase {
 public:
  using ResponseHandler =
      std::function<void(const std::string& error_code, const server_client::TrelkObjectPtr& data)>;

  // A new request of the type with the data when the client is logged in or
  // requests may wait for the login; otherwise none. Sends nothing.
  static std::shared_ptr<server_client::TrelkCommunicatorRequest> CreateRequest(
      const std::string& message_type, const server_client::TrelkObjectPtr& data);

 protected:
  // Creates the request and sends it with `handler`: false when no request
  // could be made (nothing is sent, the handler never runs).
  static bool Send(const std::string& message_type, server_client::TrelkObjectPtr data, ResponseHandler handler);

  // The reply's map. A reply with an error code and no map reads as an empty
  // map, so its code still reaches the caller; a successful reply without one
  // is refused (TrelkReplyFormatError).
  static const server_client::TrelkObject& ReplyData(const std::string& message_type, const std::string& error_code,
                                                     const server_client::TrelkObjectPtr& data);
};

}  // namespace server_api
