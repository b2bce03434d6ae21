/*
 * Carries a module's call to the communicator and its reply back. The typed Send checks test mode,
 * has RequestData pair the values with the request's keys, then calls the plain Send, which gets a
 * request from CreateRequest and passes the handler to it. Inside the handler a module reaches the
 * reply's map through ReplyData, while pushes arrive through a MessageHook and are read with
 * PushData.
 */
#include "server_api/trelk_api_base.h"

#include <cassert>

#include "core/debug_mode.h"
#include "platform/engine/log.h"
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
  // A map wins over the code: an error reply that has one is still read from it. The reference
  // points into data, so it is good only while the caller holds that.
  if (data) return *data;
  if (error_code != "ok") return kEmpty;
  throw TrelkReplyFormatError("reply to " + message_type + " carries no data");
}

TrelkApiBase::MessageHook::MessageHook(MessageHandler handler) {
  // Connects once, here: a hook built without a communicator stays unconnected for its whole life.
  if (TrelkCommunicator* communicator = TrelkCommunicator::Instance())
    mConnection = communicator->MessageReceived.Connect(std::move(handler));
}

TrelkObjectPtr TrelkApiBase::RequestData(const request_types::RequestType& type, Values values) {
  auto data = std::make_shared<TrelkObject>();
  const auto keys = type.Keys();
  assert(values.size() == keys.size());
  data->Reserve(keys.size() + 1);
  const server_client::TrelkValue* value = values.begin();
  // With keys a and b, b sent only when set, the values 7 and 0 give a map with just a = 7 before
  // the action id. Skipping b still steps both the key and the value, so later pairs stay aligned.
  for (std::size_t i = 0; i < keys.size() && value != values.end(); ++i, ++value) {
    if (keys[i].onlyWhenSet) {
      const bool* b = value->TryGet<bool>();
      const std::int32_t* n = value->TryGet<std::int32_t>();
      const std::string* t = value->AsString();
      if (value->IsNull() || (b && !*b) || (n && *n == 0) || (t && t->empty())) continue;
    }
    data->Set(keys[i].name, *value);
  }
  if (!type.actionID.empty()) data->Set("actionID", type.actionID);
  return data;
}

bool TrelkApiBase::Send(const request_types::RequestType& type, Values values, ResponseHandler handler) {
  if (type.testModeOnly && !core::DebugMode::InTestMode()) {
    platform::engine::Log::Warning("[TrelkApi] " + std::string(type.module) + "." + std::string(type.method) +
                                   " is for test mode only; not sent");
    // The handler runs before Send returns, and true tells the caller that it has been answered.
    if (handler) handler("notAllowed", server_client::TrelkCommunicatorRequest::EMPTY_DATA());
    return true;
  }
  return Send(std::string(type.type), RequestData(type, values), std::move(handler));
}

const TrelkObject& TrelkApiBase::PushData(const TrelkObjectPtr& data) {
  // Static, so the returned reference outlives the call.
  static const TrelkObject kEmpty;
  return data ? *data : kEmpty;
}

}  // namespace server_api
