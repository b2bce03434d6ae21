#pragma once

// Reading a request's fields: a present field of the wrong kind makes the
// request bad; ints must fit in 32 bits.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server_client/trelk_object.h"

namespace game_server {

using server_client::TrelkKind;
using server_client::TrelkObject;
using server_client::TrelkValue;

inline std::optional<std::int64_t> AsInteger(const TrelkValue& v) {
  switch (v.Kind()) {
    case TrelkKind::Int32: return *v.TryGet<std::int32_t>();
    case TrelkKind::Int64: return *v.TryGet<std::int64_t>();
    case TrelkKind::UInt16: return *v.TryGet<std::uint16_t>();
    case TrelkKind::UInt32: return *v.TryGet<std::uint32_t>();
    case TrelkKind::UInt64: {
      const std::uint64_t u = *v.TryGet<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    default: return std::nullopt;
  }
}

// Refuses a request part-way; its transaction rolls back.
class RequestRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline bool InInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Field readers: a present field of the wrong kind makes the request bad.
struct Fields {
  const TrelkObject& in;
  bool bad = false;

  const std::string* Text(std::string_view key, bool required = true) {
    const TrelkValue* v = in.Find(key);
    if (!v) {
      bad = bad || required;
      return nullptr;
    }
    if (!v->AsString()) bad = true;
    return v->AsString();
  }
  std::optional<std::int32_t> Int(std::string_view key, bool required = true) {
    const TrelkValue* v = in.Find(key);
    if (!v) {
      bad = bad || required;
      return std::nullopt;
    }
    auto i = AsInteger(*v);
    if (!i || !InInt32(*i)) {
      bad = true;
      return std::nullopt;
    }
    return static_cast<std::int32_t>(*i);
  }
  std::optional<bool> Bool(std::string_view key, bool required = true) {
    const TrelkValue* v = in.Find(key);
    if (!v) {
      bad = bad || required;
      return std::nullopt;
    }
    if (!v->TryGet<bool>()) {
      bad = true;
      return std::nullopt;
    }
    return *v->TryGet<bool>();
  }
};

inline constexpr const char* kBadRequest = "badRequest";

// A reply or push body from its fields.
inline server_client::TrelkObjectPtr Map(TrelkObject m) { return std::make_shared<TrelkObject>(std::move(m)); }

}  // namespace game_server
