#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"

namespace platform::realtime {

// One value carried by the room service: event payloads, call arguments,
// creation data, properties and state streams. Integers are 32-bit, as the
// game sends them.
using Value = std::variant<std::monostate, bool, std::int32_t, float, double, std::string,
                           engine::Vector3, engine::Quaternion>;
using ValueArray = std::vector<Value>;
// Custom room or player properties. A null value in a change removes the key.
using Properties = std::map<std::string, Value, std::less<>>;

enum class ValueKind : std::uint8_t { Null, Bool, Int, Float, Double, Text, Vector3, Quaternion };

inline ValueKind KindOf(const Value& v) { return static_cast<ValueKind>(v.index()); }

namespace detail {
template <class T, class V>
struct AlternativeIndex;
template <class T, class... Ts>
struct AlternativeIndex<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    bool found = false;
    ((found = found || std::is_same_v<T, Ts>, i += found ? 0 : 1), ...);
    return i;
  }();
};
}  // namespace detail

// The kind that holds a T.
template <class T>
constexpr ValueKind KindFor() {
  static_assert(detail::AlternativeIndex<T, Value>::value < std::variant_size_v<Value>, "not a value kind");
  return static_cast<ValueKind>(detail::AlternativeIndex<T, Value>::value);
}
std::string_view ToString(ValueKind kind);
// "int 5", "text \"a\"": for log lines.
std::string Describe(const Value& v);

// The value as T, or nullopt when it holds another kind. No conversions.
template <class T>
std::optional<T> ValueAs(const Value& v) {
  if (const T* p = std::get_if<T>(&v)) return *p;
  return std::nullopt;
}
// The index-th element among those that hold a T (nulls and other kinds are
// skipped), or nullopt: the way creation data and payloads are read.
template <class T>
std::optional<T> NthOf(const ValueArray& values, std::size_t index) {
  for (const Value& v : values)
    if (const T* p = std::get_if<T>(&v)) {
      if (index == 0) return *p;
      --index;
    }
  return std::nullopt;
}

// Limits on what one message may carry; larger ones are refused with a log
// line. A whole track map (about 32 KB of text) fits with room to spare.
inline constexpr std::size_t kMaxArrayElements = 1024;
inline constexpr std::size_t kMaxTextBytes = 256 * 1024;
// Properties in one change, and in all of a room's or a member's: a reader
// refuses a map of more, so the hub never lets a room hold more.
inline constexpr std::size_t kMaxProperties = 64;
inline constexpr std::size_t kMaxKeyBytes = 128;
inline constexpr std::size_t kMaxNameBytes = 256;

// Kinds allowed per use. Events and calls carry plain values; properties add
// none beyond int, double, bool and text (null removes); streams carry every
// kind, vectors and rotations included.
bool IsPayloadKind(ValueKind kind);
bool IsPropertyKind(ValueKind kind);
bool IsStreamKind(ValueKind kind);

// Empty when the array is acceptable for `use`; otherwise why it is not.
enum class ValueUse { Payload, Stream };
std::string CheckArray(const ValueArray& values, ValueUse use);
std::string CheckProperties(const Properties& props);

}  // namespace platform::realtime
