/*
 * Names, describes and validates the values that the room service carries. The checks look at a
 * value's kind through KindOf and add up its text bytes. They return an empty string when the data
 * is acceptable and otherwise the reason for refusal, so a caller tests for emptiness and can log
 * the rest.
 */
#include "platform/realtime/value.h"

#include <cmath>

namespace platform::realtime {

std::string_view ToString(ValueKind kind) {
  switch (kind) {
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return "bool";
    case ValueKind::Int: return "int";
    case ValueKind::Float: return "float";
    case ValueKind::Double: return "double";
    case ValueKind::Text: return "text";
    case ValueKind::Vector3: return "vector";
    case ValueKind::Quaternion: return "quaternion";
  }
  return "unknown";
}

// Null yields just its kind name, as no branch below matches it. Text is cut after 32 bytes, so a
// 40-byte string shows its first 32 followed by "...".
std::string Describe(const Value& v) {
  std::string out(ToString(KindOf(v)));
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) out += x ? " true" : " false";
        else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
                           std::is_same_v<T, double>)
          out += " " + std::to_string(x);
        else if constexpr (std::is_same_v<T, std::string>)
          out += " \"" + (x.size() > 32 ? x.substr(0, 32) + "..." : x) + "\"";
        else if constexpr (std::is_same_v<T, engine::Vector3> || std::is_same_v<T, engine::Quaternion>)
          out += " " + x.ToString();
      },
      v);
  return out;
}

bool IsPayloadKind(ValueKind kind) {
  return kind != ValueKind::Vector3 && kind != ValueKind::Quaternion;
}
// Narrower than a payload: a Float is refused here although IsPayloadKind accepts it. Null passes
// because it stands for removing the key.
bool IsPropertyKind(ValueKind kind) {
  return kind == ValueKind::Null || kind == ValueKind::Bool || kind == ValueKind::Int ||
         kind == ValueKind::Double || kind == ValueKind::Text;
}
bool IsStreamKind(ValueKind) { return true; }

namespace {
std::size_t TextBytes(const Value& v) {
  const auto* s = std::get_if<std::string>(&v);
  return s ? s->size() : 0;
}
}  // namespace

std::string CheckArray(const ValueArray& values, ValueUse use) {
  // The count is tested before the walk, so an oversized array is refused without visiting its
  // elements. 1024 elements pass, 1025 do not.
  if (values.size() > kMaxArrayElements)
    return "array of " + std::to_string(values.size()) + " elements (at most " +
           std::to_string(kMaxArrayElements) + ")";
  std::size_t text = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    ValueKind k = KindOf(values[i]);
    bool ok = use == ValueUse::Payload ? IsPayloadKind(k) : IsStreamKind(k);
    if (!ok) return "element " + std::to_string(i) + " is a " + std::string(ToString(k));
    // The limit applies to the sum over all elements: two texts of 200000 bytes each pass alone
    // but fail together against 262144.
    text += TextBytes(values[i]);
  }
  if (text > kMaxTextBytes) return "text of " + std::to_string(text) + " bytes";
  return {};
}

std::string CheckProperties(const Properties& props) {
  if (props.size() > kMaxProperties)
    return std::to_string(props.size()) + " properties (at most " + std::to_string(kMaxProperties) + ")";
  std::size_t text = 0;
  for (const auto& [key, value] : props) {
    if (key.empty() || key.size() > kMaxKeyBytes) return "a key of " + std::to_string(key.size()) + " bytes";
    if (!IsPropertyKind(KindOf(value)))
      return "\"" + key + "\" is a " + std::string(ToString(KindOf(value)));
    // Keys count towards the text limit as well as text values, unlike in CheckArray, which has no
    // keys.
    text += TextBytes(value) + key.size();
  }
  if (text > kMaxTextBytes) return "text of " + std::to_string(text) + " bytes";
  return {};
}

}  // namespace platform::realtime
