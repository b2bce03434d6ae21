#include "server_api/trelk_api_base.h"

#include "server_api/trelk_record_reader.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"

namespace server_api {

using server_client::TrelkCommunicator;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

std::shared_ptr<server_client::TrelkCommunicatorRequest> TrelkApiBase::CreateRequest(const std::string& message_type,
                                                                                    const TrelkObjectPtr& data) {
  TrelkCommunicator* communicator = TrelkCommunicator::Instance();
  if (!communicator) return nullptr;
  if (!communicator->LoggedIn() && !communicator->AllowRequestsToWaitForLogin) return nullptr;
  return communicator->CreateRequest(message_type, data);
}

bool TrelkApiBase::Send(const std::string& message_type, TrelkObjectPtr data, ResponseHandler handler) {
  std::shared_ptr<server_client::TrelkCommunicatorRequest> request = CreateRequest(message_type, data);
  if (!request) return false;
  // The handler goes along even without a caller's callback, so the request
  // still waits for its reply.
  request->Request(std::move(handler));
  return true;
}

const TrelkObject& TrelkApiBase::ReplyData(const std::string& message_type, const std::string& error_code,
                                           const TrelkObjectPtr& data) {
  static const TrelkObject kEmpty;
  if (data) return *data;
  if (error_code != "ok") return kEmpty;
  throw TrelkReplyFormatError("reply to " + message_type + " carries no data");
}

}  // namespace server_api
