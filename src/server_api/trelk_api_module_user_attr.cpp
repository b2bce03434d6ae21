/*
 * Turns each attribute call into one catalogue request with its values listed by position, and
 * wraps the caller's callback in a handler that unpacks the reply. The values must stand in the
 * order of that request's keys in the catalogue, since no names are given here. The single-value
 * calls leave the reply unread when no callback was given, while the list calls read it first and
 * so still refuse a malformed one. The attribute model is touched by GetAll alone; the other calls
 * hand their results only to the callback.
 */
#include "server_api/trelk_api_module_user_attr.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkList;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

namespace rt = request_types;

// The model exists from the start, so GetAll can refresh it even if SetUserAttributes is never
// called.
TrelkApiModuleUserAttr::TrelkApiModuleUserAttr() : mUserAttributes(std::make_shared<server_api::UserAttributes>()) {}

void TrelkApiModuleUserAttr::SetUserAttributes(std::shared_ptr<server_api::UserAttributes> attributes) {
  // Null is replaced by a fresh model because GetAll's handler dereferences the pointer without a
  // check. A GetAll already under way captured the earlier model and will refresh that one, not
  // the one set here.
  mUserAttributes = attributes ? std::move(attributes) : std::make_shared<server_api::UserAttributes>();
}

bool TrelkApiModuleUserAttr::Get(const std::string& key, const std::string& login, const std::string& provider,
                                 std::int32_t userID, GetCallback callback) {
  // Static, so the handler can use it without a capture after Get has returned. It must match the
  // type of the request sent below.
  static const std::string kType = "attr.get";
  return Send(rt::Request("UserAttr", "Get"), {key, login, provider, userID}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    if (!callback) return;
    const TrelkObject& d = ReplyData(kType, code, reply);
    callback(code, record::ReadString(d, "key"), record::ReadString(d, "login"), record::ReadString(d, "provider"),
             record::ReadInt(d, "userID"), record::ReadValue(d, "val"));
  });
}

// The value goes out in whatever type it holds, and the callback gets the key and value named by
// the reply, not the ones passed in.
bool TrelkApiModuleUserAttr::Set(const std::string& key, Value val, SetCallback callback) {
  static const std::string kType = "attr.set";
  return Send(rt::Request("UserAttr", "Set"), {key, std::move(val)}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    if (!callback) return;
    const TrelkObject& d = ReplyData(kType, code, reply);
    callback(code, record::ReadString(d, "key"), record::ReadValue(d, "val"));
  });
}

// Shared body of Inc and Dec, which differ only in the request type. The amount is sent unchanged:
// Dec of 5 sends 5 under "attr.dec", not -5.
bool TrelkApiModuleUserAttr::IncOrDec(const request_types::RequestType& type, const std::string& key,
                                      std::int32_t val, IncCallback callback) {
  // The type is copied into each handler. A static local as in Get would be set by the first call
  // and then wrongly serve both Inc and Dec.
  return Send(type, {key, val},
              [message_type = std::string(type.type), callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                if (!callback) return;
                const TrelkObject& d = ReplyData(message_type, code, reply);
                callback(code, record::ReadString(d, "key"), record::ReadInt(d, "val"));
              });
}

bool TrelkApiModuleUserAttr::Inc(const std::string& key, std::int32_t val, IncCallback callback) {
  return IncOrDec(rt::Request("UserAttr", "Inc"), key, val, std::move(callback));
}

bool TrelkApiModuleUserAttr::Dec(const std::string& key, std::int32_t val, DecCallback callback) {
  return IncOrDec(rt::Request("UserAttr", "Dec"), key, val, std::move(callback));
}

bool TrelkApiModuleUserAttr::GetMulti(const std::vector<std::string>& keys, const std::string& login,
                                      const std::string& provider, const std::string& tag, std::int32_t userID,
                                      const std::string& userName, GetMultiCallback callback) {
  static const std::string kType = "attr.getMulti";
  // The keys travel as one list value, in the caller's order, to fill the single "keys" entry of
  // the request.
  TrelkList list;
  list.reserve(keys.size());
  for (const std::string& k : keys) list.emplace_back(k);
  return Send(rt::Request("UserAttr", "GetMulti"), {std::move(list), login, provider, tag, userID, userName}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    const TrelkObject& d = ReplyData(kType, code, reply);
    // Read before the callback check: a list element that is neither a map nor null throws here
    // even when nobody is listening, and the callback is then not reached.
    AttributeList list = record::ReadList<UserAttribute>(d, "data");
    if (!callback) return;
    callback(code, list, record::ReadString(d, "key"), record::ReadString(d, "login"),
             record::ReadString(d, "provider"), record::ReadString(d, "tag"), record::ReadInt(d, "userID"),
             record::ReadString(d, "userName"));
  });
}

bool TrelkApiModuleUserAttr::SetMulti(const std::vector<UserAttributeSetMulti>& entries, SetMultiCallback callback) {
  static const std::string kType = "attr.setMulti";
  // Each entry is converted to a map before sending, so the handler needs nothing from the
  // caller's vector.
  return Send(rt::Request("UserAttr", "SetMulti"), {record::WriteList(entries)}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    const TrelkObject& d = ReplyData(kType, code, reply);
    AttributeList list = record::ReadList<UserAttribute>(d, "data");
    if (!callback) return;
    callback(code, list, record::ReadString(d, "key"));
  });
}

bool TrelkApiModuleUserAttr::GetAll(GetAllCallback callback) {
  static const std::string kType = "attr.getAll";
  // The handler holds the model itself, so a reply that outlives the module
  // still has something to refresh.
  return Send(rt::Request("UserAttr", "GetAll"), {},
              [attributes = mUserAttributes, callback = std::move(callback)](const std::string& code,
                                                                             const TrelkObjectPtr& reply) {
                const TrelkObject& d = ReplyData(kType, code, reply);
                AttributeList list = record::ReadList<UserAttribute>(d, "data");
                // Comes after the whole list has been read, so a malformed reply throws before the
                // model changes, and before the callback, which therefore sees the refreshed
                // model.
                attributes->Update(list);
                if (callback) callback(code, attributes);
              });
}

// The list goes to the callback only; the model behind UserAttributes() is left as it was.
bool TrelkApiModuleUserAttr::GetPrivate(GetPrivateCallback callback) {
  static const std::string kType = "attr.getPrivate";
  return Send(rt::Request("UserAttr", "GetPrivate"), {},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                const TrelkObject& d = ReplyData(kType, code, reply);
                AttributeList list = record::ReadList<UserAttribute>(d, "data");
                if (callback) callback(code, list);
              });
}

// All four arguments are optional on the wire: with only userID 7 given, the request carries
// "userID" and no other key.
bool TrelkApiModuleUserAttr::GetPublic(const std::string& login, const std::string& provider, std::int32_t userID,
                                       const std::string& userName, GetPublicCallback callback) {
  static const std::string kType = "attr.getPublic";
  return Send(rt::Request("UserAttr", "GetPublic"), {login, provider, userID, userName}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    const TrelkObject& d = ReplyData(kType, code, reply);
    AttributeList list = record::ReadList<UserAttribute>(d, "data");
    if (callback) callback(code, list);
  });
}

}  // namespace server_api
