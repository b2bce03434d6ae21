/*
 * Sends the requests that enter and leave matchmaking and raises Start when the server pushes
 * "matchmaking.start". The reply to Add brings only a code; the room and its users arrive later
 * through the hook, so a caller should attach its Start handler before calling Add. A push that
 * finds no handler is dropped and not kept.
 */
#include "server_api/trelk_api_module_matchmaking.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
namespace rt = request_types;

TrelkApiModuleMatchmaking::TrelkApiModuleMatchmaking()
    : mHook([events = mEvents](const std::string& type, const std::string& code, const TrelkObjectPtr& data,
                               std::int32_t) { OnMessageReceived(*events, type, code, data); }) {}

void TrelkApiModuleMatchmaking::OnMessageReceived(Events& events, const std::string& message_type,
                                                  const std::string& error_code, const TrelkObjectPtr& data) {
  if (message_type != "matchmaking.start" || !events.Start.HasHandlers()) return;
  const TrelkObject& d = PushData(data);
  std::int32_t roomID = record::ReadInt(d, "roomID");
  // The user list is handed over as raw values, so reading each user is left to the handler.
  events.Start.Raise(error_code, roomID, record::ReadRawList(d, "users"));
}

bool TrelkApiModuleMatchmaking::Add(const std::string& typeID, std::int32_t carID, std::int32_t trackID,
                                    std::int32_t maxTime, AddCallback callback) {
  // carID, trackID and maxTime are all plain integers, so only their place in the list keeps them
  // apart.
  return Send(rt::Request("Matchmaking", "Add"), {typeID, carID, trackID, maxTime}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleMatchmaking::Remove(RemoveCallback callback) {
  return Send(rt::Request("Matchmaking", "Remove"), {}, CodeOnly(std::move(callback)));
}

}  // namespace server_api
