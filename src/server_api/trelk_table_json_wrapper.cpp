#include "server_api/trelk_table_json_wrapper.h"

#include <cmath>
#include <limits>

namespace server_api::table_json {

namespace {

const Json* Find(const Json& row, std::string_view key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void Mismatch(std::string_view key, std::string_view expected, const Json& value) {
  throw TrelkTableFormatError("column \"" + std::string(key) + "\": expected " + std::string(expected) +
                              ", got " + value.type_name());
}

}  // namespace

void Read(const Json& row, std::string_view key, std::int32_t& out) {
  const Json* v = Find(row, key);
  if (!v) return;
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) Mismatch(key, "a 32-bit integer", *v);
    out = static_cast<std::int32_t>(u);
  } else if (v->is_number_integer()) {
    const auto i = v->get<std::int64_t>();
    if (i < lo || i > hi) Mismatch(key, "a 32-bit integer", *v);
    out = static_cast<std::int32_t>(i);
  } else if (v->is_number_float()) {
    // 3.0 is an integer written by a tool that only knows doubles; 2.5 is not.
    const double d = v->get<double>();
    if (!std::isfinite(d) || d != std::trunc(d) || d < lo || d > hi) Mismatch(key, "an integer", *v);
    out = static_cast<std::int32_t>(d);
  } else {
    Mismatch(key, "an integer", *v);
  }
}

void Read(const Json& row, std::string_view key, float& out) {
  const Json* v = Find(row, key);
  if (!v) return;
  if (!v->is_number()) Mismatch(key, "a number", *v);
  // A double beyond a float's range has no float to become.
  const double d = v->get<double>();
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) Mismatch(key, "a float", *v);
  out = static_cast<float>(d);
}

void Read(const Json& row, std::string_view key, std::string& out) {
  const Json* v = Find(row, key);
  if (!v) return;
  if (!v->is_string()) Mismatch(key, "a string", *v);
  out = v->get<std::string>();
}

void ReadMap(const Json& row, std::string_view key, Json& out) {
  const Json* v = Find(row, key);
  if (!v) return;
  if (!v->is_object()) Mismatch(key, "an object", *v);
  out = *v;
}

void RequireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    throw TrelkTableFormatError(std::string(what) + " is not an object but " + value.type_name());
  }
}

}  // namespace server_api::table_json
