#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server_client/trelk_object.h"

namespace server_api {

// A reply whose shape is wrong (a list element that is not a map, a successful
// reply without its data): the reply is refused as a whole.
class TrelkReplyFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lenient field reading shared by the records and the modules' reply
// handlers: a missing key or an unconvertible value gives the type's default.
namespace record {

inline std::int32_t ReadInt(const server_client::TrelkObject& d, std::string_view key) {
  return d.SafeGetValue<std::int32_t>(key, 0);
}
inline float ReadFloat(const server_client::TrelkObject& d, std::string_view key) {
  return d.SafeGetValue<float>(key, 0.0f);
}
inline bool ReadBool(const server_client::TrelkObject& d, std::string_view key) {
  return d.SafeGetValue<bool>(key, false);
}
inline std::string ReadString(const server_client::TrelkObject& d, std::string_view key) {
  return d.SafeGetString(key, "");
}
inline server_client::TrelkValue ReadValue(const server_client::TrelkObject& d, std::string_view key) {
  return d.SafeGetValue(key);
}

// A nested record: built from the value when it is a map, defaults otherwise.
template <class R>
R ReadRecord(const server_client::TrelkObject& d, std::string_view key) {
  server_client::TrelkObjectPtr m = d[key].AsObject();
  return R(m.get());
}

// Refuses a reply whose list under `key` holds a non-map at `index`.
[[noreturn]] void ThrowNotAMap(std::string_view key, std::size_t index, const server_client::TrelkValue& element);

// One record per element of the list under `key`; an empty list when the key
// is missing or holds no list. An element that is neither a map nor null
// refuses the whole reply.
template <class R>
std::vector<R> ReadList(const server_client::TrelkObject& d, std::string_view key) {
  std::vector<R> out;
  server_client::TrelkListPtr list = d[key].AsList();
  if (!list) return out;
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const server_client::TrelkValue& e = (*list)[i];
    if (e.IsNull()) {
      out.emplace_back(static_cast<const server_client::TrelkObject*>(nullptr));
    } else if (server_client::TrelkObjectPtr m = e.AsObject()) {
      out.emplace_back(m.get());
    } else {
      ThrowNotAMap(key, i, e);
    }
  }
  return out;
}

// The maps of the list under `key`, kept as they are: absent for a missing or
// null value; a value that is not a list, or an element that is neither a map
// nor null, refuses the reply.
std::optional<std::vector<server_client::TrelkObjectPtr>> ReadMapList(const server_client::TrelkObject& d,
                                                                      std::string_view key);
// The list under `key` as it is (its elements unread); none for a missing or
// null value. Anything else refuses the message.
server_client::TrelkListPtr ReadRawList(const server_client::TrelkObject& d, std::string_view key);

server_client::TrelkValue WriteMapList(const std::optional<std::vector<server_client::TrelkObjectPtr>>& list);

// Records written back as a list of maps (what the message writer would make
// of them anyway, and readable in logged JSON).
template <class R>
server_client::TrelkValue WriteList(const std::vector<R>& list) {
  server_client::TrelkList out;
  out.reserve(list.size());
  for (const R& r : list) out.emplace_back(r.ConvertToTrelkObject());
  return server_client::TrelkValue(std::move(out));
}
template <class R>
server_client::TrelkValue WriteList(const std::optional<std::vector<R>>& list) {
  if (!list) return {};
  return WriteList(*list);
}

}  // namespace record
}  // namespace server_api
