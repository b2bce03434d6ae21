/*
 * Reads lists out of a reply strictly and writes lists of maps back. Unlike ReadList in the
 * header, which gives an empty list for a value of the wrong type, the readers here throw, and
 * they keep an absent list distinct from an empty one.
 */
#include "server_api/trelk_record_reader.h"

namespace server_api::record {

// The message carries the position and the value as JSON, for example: element 2 of "users" is not
// a map: 5.
void ThrowNotAMap(std::string_view key, std::size_t index, const server_client::TrelkValue& element) {
  throw TrelkReplyFormatError("element " + std::to_string(index) + " of \"" + std::string(key) +
                              "\" is not a map: " + server_client::TrelkObject::ConvertToJSONString(element));
}

}  // namespace server_api::record

namespace server_api::record {

std::optional<std::vector<server_client::TrelkObjectPtr>> ReadMapList(const server_client::TrelkObject& d,
                                                                      std::string_view key) {
  const server_client::TrelkValue& v = d[key];
  if (v.IsNull()) return std::nullopt;
  server_client::TrelkListPtr list = v.AsList();
  if (!list) {
    throw TrelkReplyFormatError("\"" + std::string(key) + "\" is not a list: " +
                                server_client::TrelkObject::ConvertToJSONString(v));
  }
  std::vector<server_client::TrelkObjectPtr> out;
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const server_client::TrelkValue& e = (*list)[i];
    // Null elements pass and are stored as null pointers, so positions match the reply; callers
    // must check each pointer.
    if (!e.IsNull() && !e.AsObject()) ThrowNotAMap(key, i, e);
    out.push_back(e.AsObject());
  }
  return out;
}

server_client::TrelkListPtr ReadRawList(const server_client::TrelkObject& d, std::string_view key) {
  const server_client::TrelkValue& v = d[key];
  if (v.IsNull()) return nullptr;
  server_client::TrelkListPtr list = v.AsList();
  if (!list) {
    throw TrelkReplyFormatError("\"" + std::string(key) + "\" is not a list: " +
                                server_client::TrelkObject::ConvertToJSONString(v));
  }
  return list;
}

// Mirrors ReadMapList: an absent list becomes a null value, while an empty one stays an empty
// list.
server_client::TrelkValue WriteMapList(const std::optional<std::vector<server_client::TrelkObjectPtr>>& list) {
  if (!list) return {};
  server_client::TrelkList out;
  out.reserve(list->size());
  for (const server_client::TrelkObjectPtr& m : *list) out.emplace_back(m);
  return server_client::TrelkValue(std::move(out));
}

}  // namespace server_api::record
