/*
 * Sends the Logic requests and splits three kinds of push into the events ExitNode, Progress and
 * ExitReady. The hook passes the message type and data to OnMessageReceived, which picks the event
 * by the type string and raises it with the fields it read. Get, by contrast, answers its own
 * caller with the full list of trees.
 */
#include "server_api/trelk_api_module_logic.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
namespace rt = request_types;

// The error code of a push is left unnamed and dropped, so handlers of these events never see it.
// The captured shared pointer keeps the Events alive for the hook.
TrelkApiModuleLogic::TrelkApiModuleLogic()
    : mHook([events = mEvents](const std::string& type, const std::string&, const TrelkObjectPtr& data,
                               std::int32_t) { OnMessageReceived(*events, type, data); }) {}

void TrelkApiModuleLogic::OnMessageReceived(Events& events, const std::string& message_type,
                                            const TrelkObjectPtr& data) {
  // The three tests compare the same unchanged string with different names, so at most one branch
  // runs for a message. A type that matches none is ignored.
  if (message_type == "logic.exitNode" && events.ExitNode.HasHandlers()) {
    const TrelkObject& d = PushData(data);
    std::int32_t id = record::ReadInt(d, "id");
    std::int32_t treeID = record::ReadInt(d, "treeID");
    std::string name = record::ReadString(d, "name");
    // The results go on as an unparsed list; handlers must read the elements themselves.
    events.ExitNode.Raise(id, treeID, name, record::ReadRawList(d, "results"));
  }
  if (message_type == "logic.progress" && events.Progress.HasHandlers()) {
    const TrelkObject& d = PushData(data);
    // A push with id 4, treeID 2, oldValue 3, value 5 and maxValue 10 raises Progress(4, 2, 3, 5,
    // 10). All five are integers, so a swapped pair would still compile.
    events.Progress.Raise(record::ReadInt(d, "id"), record::ReadInt(d, "treeID"), record::ReadInt(d, "oldValue"),
          record::ReadInt(d, "value"), record::ReadInt(d, "maxValue"));
  }
  if (message_type == "logic.exitReady" && events.ExitReady.HasHandlers()) {
    const TrelkObject& d = PushData(data);
    events.ExitReady.Raise(record::ReadInt(d, "id"), record::ReadInt(d, "treeID"));
  }
}

bool TrelkApiModuleLogic::Get(bool noDump, GetCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Logic", "Get");
  return Send(kReq, {noDump}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    const TrelkObject& d = ReplyData(std::string(kReq.type), code, reply);
    // The trees are read even without a callback, so a reply is unpacked either way.
    std::vector<UserLogicTree> logic = record::ReadList<UserLogicTree>(d, "logic");
    if (callback) callback(code, logic);
  });
}

bool TrelkApiModuleLogic::IncVar(const std::string& name, std::int32_t treeID, std::int32_t amount,
                                 IncVarCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Logic", "IncVar");
  return Send(kReq, {name, treeID, amount},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                if (!callback) return;
                // The name comes from the reply, and it precedes the code, the reverse of the
                // callbacks around it.
                callback(record::ReadString(ReplyData(std::string(kReq.type), code, reply), "name"), code);
              });
}

bool TrelkApiModuleLogic::Fail(std::int32_t treeID, FailCallback callback) {
  // CodeOnly fits the callback to Send's reply handler; the caller gets the code and nothing else.
  return Send(rt::Request("Logic", "Fail"), {treeID}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleLogic::Confirm(std::int32_t treeID, ConfirmCallback callback) {
  return Send(rt::Request("Logic", "Confirm"), {treeID}, CodeOnly(std::move(callback)));
}

}  // namespace server_api
