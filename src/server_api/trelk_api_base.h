#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "server_api/trelk_request_types.h"
#include "server_client/trelk_event.h"
#include "server_client/trelk_object.h"

namespace server_client {
class TrelkCommunicator;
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
  using Values = std::initializer_list<server_client::TrelkValue>;
  using MessageHandler = std::function<void(const std::string& message_type, const std::string& error_code,
                                            const server_client::TrelkObjectPtr& data, std::int32_t request_id)>;

  // Keeps one push hook on the communicator's messages while it lives.
  class MessageHook {
   public:
    explicit MessageHook(MessageHandler handler);

   private:
    server_client::ScopedConnection mConnection;
  };

  // The request's map: `values` under its keys in order (one value per key;
  // a key sent only when set is left out at 0 or false), then its action id.
  static server_client::TrelkObjectPtr RequestData(const request_types::RequestType& type, Values values);
  // Sends the request of `type` built from `values`. A test-mode-only request
  // in live mode is not sent: it logs and answers `handler` with
  // "notAllowed" at once.
  static bool Send(const request_types::RequestType& type, Values values, ResponseHandler handler);
  // A handler that passes only the error code on and never reads the data.
  template <class Callback>
  static ResponseHandler CodeOnly(Callback callback) {
    return [callback = std::move(callback)](const std::string& code, const server_client::TrelkObjectPtr&) {
      if (callback) callback(code);
    };
  }

  // A push's map, or an empty one when it came without.
  static const server_client::TrelkObject& PushData(const server_client::TrelkObjectPtr& data);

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
