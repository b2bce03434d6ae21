/*
 * Sends the Chat requests and turns "chat.msg" pushes into the Msg event. Each request hands Send
 * its request type, a list of values and a reply handler, which reads the fields it needs and
 * passes them to the caller's callback. Pushes take another path: the hook set up in the
 * constructor calls OnMessageReceived, which raises Msg on the shared Events.
 */
#include "server_api/trelk_api_module_chat.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
namespace rt = request_types;

// The hook captures a copy of the shared pointer and not `this`, so the Events it uses stay alive
// for as long as the hook's function does. The last hook argument is ignored.
TrelkApiModuleChat::TrelkApiModuleChat()
    : mHook([events = mEvents](const std::string& type, const std::string& code, const TrelkObjectPtr& data,
                               std::int32_t) { OnMessageReceived(*events, type, code, data); }) {}

void TrelkApiModuleChat::OnMessageReceived(Events& events, const std::string& message_type,
                                           const std::string& error_code, const TrelkObjectPtr& data) {
  // The handler test comes before any field is read, so a push nobody listens to is not unpacked.
  if (message_type != "chat.msg" || !events.Msg.HasHandlers()) return;
  const TrelkObject& d = PushData(data);
  // Named locals fix the order of the reads; C++ leaves the order in which call arguments are
  // evaluated open.
  bool isSystem = record::ReadBool(d, "isSystem");
  std::int32_t channelID = record::ReadInt(d, "channelID");
  std::string info = record::ReadString(d, "info");
  std::string line = record::ReadString(d, "line");
  events.Msg.Raise(error_code, isSystem, channelID, info, line, record::ReadInt(d, "ts"));
}

bool TrelkApiModuleChat::Last(LastCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Chat", "Last");
  return Send(kReq, {}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    // The list is built before the callback is tested, so the reply is read even when the caller
    // passed none.
    std::vector<ChatMessage> list =
        record::ReadList<ChatMessage>(ReplyData(std::string(kReq.type), code, reply), "list");
    if (callback) callback(code, list);
  });
}

bool TrelkApiModuleChat::Leave(LeaveCallback callback) {
  return Send(rt::Request("Chat", "Leave"), {}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleChat::Join(std::int32_t channelID, JoinCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Chat", "Join");
  return Send(kReq, {channelID}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    // Unlike Last, this leaves before touching the reply when there is no callback.
    if (!callback) return;
    const TrelkObject& d = ReplyData(std::string(kReq.type), code, reply);
    std::int32_t muteTimeLeft = record::ReadInt(d, "muteTimeLeft");
    // The callback gets the channel named in the reply, not the channelID that was sent.
    std::int32_t channel = record::ReadInt(d, "channelID");
    callback(code, muteTimeLeft, channel, record::ReadBool(d, "isModerator"));
  });
}

bool TrelkApiModuleChat::Say(const std::string& line, SayCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Chat", "Say");
  return Send(kReq, {line}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    if (callback) callback(code, record::ReadInt(ReplyData(std::string(kReq.type), code, reply), "muteTimeLeft"));
  });
}

bool TrelkApiModuleChat::Mute(std::int32_t userID, std::int32_t time, const std::string& reason,
                              MuteCallback callback) {
  return Send(rt::Request("Chat", "Mute"), {userID, time, reason}, CodeOnly(std::move(callback)));
}

}  // namespace server_api
