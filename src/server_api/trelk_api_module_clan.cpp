/*
 * Sends the Clan requests and turns "clan.msg" pushes into the Msg event. Replies come in two
 * shapes: Last, and the "data" of Get, are read as plain records, while member and clan infos are
 * strings that hold JSON and go through FromJsonText, one parse per record. A value that is not a
 * string raises TrelkReplyFormatError, so the callback of that reply is not reached. Pushes arrive
 * through the hook and are raised on the shared Events.
 */
#include "server_api/trelk_api_module_clan.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::TrelkValue;
namespace rt = request_types;

namespace {

// One record from a JSON text; a JSON null gives default fields.
template <class Record>
Record FromJsonText(std::string_view key, const TrelkValue& value) {
  // A missing text is an error here, while a text that says null still gives a record. `key`
  // serves only to name the field in the message.
  const std::string* text = value.AsString();
  // With key "info" and a number as the value, the message starts with "info" holds no JSON text:
  // and ends with the value written as JSON.
  if (!text) {
    throw TrelkReplyFormatError("\"" + std::string(key) + "\" holds no JSON text: " +
                                TrelkObject::ConvertToJSONString(value));
  }
  TrelkObjectPtr map = TrelkObject::FromJSONString(*text, true);
  // `map` keeps the parsed object alive while Record reads it through the raw pointer; for a JSON
  // null that pointer is null.
  return Record(map.get());
}

// The records of the JSON texts listed under `key`; empty when the key is
// missing or holds no list.
template <class Record>
std::vector<Record> ReadJsonList(const TrelkObject& d, std::string_view key) {
  std::vector<Record> out;
  server_client::TrelkListPtr list = d[key].AsList();
  if (!list) return out;
  out.reserve(list->size());
  // One bad element throws out of the loop and the records already read are lost, so callers get
  // the whole list or none of it. An empty list gives an empty vector.
  for (const TrelkValue& element : *list) out.push_back(FromJsonText<Record>(key, element));
  return out;
}

}  // namespace

// The hook shares ownership of the Events and never refers to the module. mEvents has to be
// initialized before mHook for this copy to be valid.
TrelkApiModuleClan::TrelkApiModuleClan()
    : mHook([events = mEvents](const std::string& type, const std::string& code, const TrelkObjectPtr& data,
                               std::int32_t) { OnMessageReceived(*events, type, code, data); }) {}

void TrelkApiModuleClan::OnMessageReceived(Events& events, const std::string& message_type,
                                           const std::string& error_code, const TrelkObjectPtr& data) {
  // Other message types, and clan lines without a listener, end here before the data is looked at.
  if (message_type != "clan.msg" || !events.Msg.HasHandlers()) return;
  const TrelkObject& d = PushData(data);
  bool isSystem = record::ReadBool(d, "isSystem");
  std::string info = record::ReadString(d, "info");
  std::string line = record::ReadString(d, "line");
  events.Msg.Raise(error_code, isSystem, info, line, record::ReadInt(d, "ts"));
}

bool TrelkApiModuleClan::Login(LoginCallback callback) {
  return Send(rt::Request("Clan", "Login"), {}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleClan::Last(LastCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Clan", "Last");
  return Send(kReq, {}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    std::vector<ClanChatMessage> list =
        record::ReadList<ClanChatMessage>(ReplyData(std::string(kReq.type), code, reply), "list");
    if (callback) callback(code, list);
  });
}

bool TrelkApiModuleClan::Say(const std::string& line, SayCallback callback) {
  // The answer to a posted line carries just the code to the caller; CodeOnly adapts the callback,
  // and no reply field is read here.
  return Send(rt::Request("Clan", "Say"), {line}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleClan::Get(GetCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Clan", "Get");
  return Send(kReq, {}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    const TrelkObject& d = ReplyData(std::string(kReq.type), code, reply);
    // The infos are parsed before the callback is tested, so a malformed entry throws even when no
    // callback was given. The clan data is read only for a callback.
    std::vector<UserInfo> info = ReadJsonList<UserInfo>(d, "info");
    if (callback) callback(code, record::ReadRecord<ClanData>(d, "data"), info);
  });
}

bool TrelkApiModuleClan::Info(std::int32_t id, InfoCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Clan", "Info");
  return Send(kReq, {id}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    const TrelkObject& d = ReplyData(std::string(kReq.type), code, reply);
    std::vector<UserInfo> userInfos = ReadJsonList<UserInfo>(d, "userInfos");
    // "info" is a single text, not a list, so it goes straight to FromJsonText, and a missing one
    // throws where a missing "userInfos" gives an empty vector.
    if (callback) callback(code, FromJsonText<ClanInfo>("info", d["info"]), userInfos);
  });
}

bool TrelkApiModuleClan::Search(const std::vector<ClanSearchField>& fields, SearchCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Clan", "Search");
  // The inner braces make the whole field list one request value, not one value per field.
  return Send(kReq, {record::WriteList(fields)},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                std::vector<ClanInfo> results = ReadJsonList<ClanInfo>(ReplyData(std::string(kReq.type), code, reply), "results");
                if (callback) callback(code, results);
              });
}

}  // namespace server_api
