/*
 * Implements how a message value is built from shared kinds, converted to other types, printed and
 * compared. TryConvert picks a helper by the target type, and the numeric and bool helpers then
 * switch on the variant's index. Their case numbers are therefore positions in
 * TrelkValue::Variant, and reordering the alternatives without changing them would read the wrong
 * kind. Text can be stored in two forms, a std::string or a block shared with the decoded frame,
 * and both must be treated alike throughout.
 */
#include "server_client/trelk_value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "server_client/invariant_number.h"
#include "server_client/trelk_object.h"
#include "server_client/trelk_object_builder.h"

namespace server_client {

namespace detail {

void SharedText::Release() noexcept {
  // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
  // acquire-release order makes the other holders' use of the block happen before it is freed.
  if (block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) MessageArena::Free(block_);
}

}  // namespace detail

// The value must hold a shared text, or std::get throws. Views taken earlier through TextView can
// dangle after this call, since the block may be freed.
void TrelkValue::OwnText() const {
  // The copy has to be complete before emplace, which destroys the shared text that the view
  // points into.
  std::string own(std::get<detail::SharedText>(v_).View());
  v_.emplace<std::string>(std::move(own));
}

TrelkValue::TrelkValue(TrelkObject v) : v_(std::make_shared<TrelkObject>(std::move(v))) {}
TrelkValue::TrelkValue(TrelkObjectPtr v) noexcept {
  // A null pointer leaves the variant at its first alternative, so Kind() reports Null and not an
  // object without a map.
  if (v) v_ = std::move(v);
}
TrelkValue::TrelkValue(TrelkList v) : v_(std::make_shared<TrelkList>(std::move(v))) {}
TrelkValue::TrelkValue(TrelkListPtr v) noexcept {
  if (v) v_ = std::move(v);
}
TrelkValue::TrelkValue(TrelkBytes v) : v_(std::make_shared<TrelkBytes>(std::move(v))) {}
TrelkValue::TrelkValue(TrelkBytesPtr v) noexcept {
  if (v) v_ = std::move(v);
}

// Gives a further owner of the same map, not a copy, so changes made through it show in every
// value that shares the map.
TrelkObjectPtr TrelkValue::AsObject() const noexcept {
  const auto* p = std::get_if<TrelkObjectPtr>(&v_);
  return p ? *p : nullptr;
}
TrelkListPtr TrelkValue::AsList() const noexcept {
  const auto* p = std::get_if<TrelkListPtr>(&v_);
  return p ? *p : nullptr;
}
TrelkBytesPtr TrelkValue::AsBytes() const noexcept {
  const auto* p = std::get_if<TrelkBytesPtr>(&v_);
  return p ? *p : nullptr;
}

namespace {

// The enum and the variant list their kinds in the same order, which makes this index 9. The
// shared text is the last alternative, index 14, and has no enum entry of its own.
constexpr std::size_t kText = static_cast<std::size_t>(TrelkKind::String);
constexpr std::size_t kSharedText = std::variant_size_v<TrelkValue::Variant> - 1;

// Call only for the two text alternatives; std::get throws for the others. The view is valid as
// long as `v` keeps its text.
std::string_view TextOf(const TrelkValue::Variant& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::get<detail::SharedText>(v).View();
}

bool IsWhiteOrNul(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\0'; }

// Only `a` is lowered, and only for ASCII letters, so `b` must already be in lower case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Nearest integer, halves to even; false when NaN or outside [lo, hi].
template <class I>
bool RoundToInteger(double d, I& out) {
  // NaN must be refused first: it would pass both range comparisons below and reach a cast that is
  // undefined for it.
  if (std::isnan(d)) return false;
  // nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
  double r = std::nearbyint(d);
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  // 2^31 or 2^63: the first value past the top of the range, exact in double.
  constexpr double hiExclusive = -lo;
  // The range is tested after rounding. For 32 bits, 2147483647.4 rounds to 2147483647 and fits,
  // while 2147483647.5 rounds to 2147483648 and is refused.
  if (r < lo || r >= hiExclusive) return false;
  out = static_cast<I>(r);
  return true;
}

template <class I, class V>
bool FitInteger(V v, I& out) {
  // in_range compares by mathematical value across signedness, so the unsigned 4294967295 is
  // refused for a 32-bit target instead of turning into -1.
  if (std::in_range<I>(v)) {
    out = static_cast<I>(v);
    return true;
  }
  return false;
}

template <class I>
bool ToInteger(const TrelkValue::Variant& v, I& out) {
  switch (v.index()) {
    case 1: out = std::get<bool>(v) ? 1 : 0; return true;
    case 2: return FitInteger(std::get<std::int32_t>(v), out);
    case 3: return FitInteger(std::get<std::int64_t>(v), out);
    case 4: return FitInteger(std::get<std::uint16_t>(v), out);
    case 5: return FitInteger(std::get<std::uint32_t>(v), out);
    case 6: return FitInteger(std::get<std::uint64_t>(v), out);
    case 7: return RoundToInteger(static_cast<double>(std::get<float>(v)), out);
    case 8: return RoundToInteger(std::get<double>(v), out);
    case kText:
    case kSharedText: {
      std::int64_t parsed;
      if (!invariant::ParseInteger(TextOf(v), parsed)) return false;
      // Text is parsed at 64 bits and then narrowed, so "3000000000" is refused for a 32-bit
      // target.
      return FitInteger(parsed, out);
    }
    // Null, maps, lists, byte arrays and records have no numeric value and fail.
    default: return false;
  }
}

// Wide integers are rounded rather than refused when the target is too narrow to hold them
// exactly: 16777217 becomes 16777216 as a float.
template <class F>
bool ToFloating(const TrelkValue::Variant& v, F& out) {
  switch (v.index()) {
    case 1: out = std::get<bool>(v) ? F(1) : F(0); return true;
    case 2: out = static_cast<F>(std::get<std::int32_t>(v)); return true;
    case 3: out = static_cast<F>(std::get<std::int64_t>(v)); return true;
    case 4: out = static_cast<F>(std::get<std::uint16_t>(v)); return true;
    case 5: out = static_cast<F>(std::get<std::uint32_t>(v)); return true;
    case 6: out = static_cast<F>(std::get<std::uint64_t>(v)); return true;
    case 7: out = static_cast<F>(std::get<float>(v)); return true;
    case 8: {
      const double d = std::get<double>(v);
      // Out of a float's range the conversion is undefined: refuse it.
      if constexpr (std::is_same_v<F, float>)
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
      // NaN gets past the check above, because a comparison with it is false, and stays NaN. An
      // infinity is refused for a float but kept for a double.
      out = static_cast<F>(d);
      return true;
    }
    case kText:
    case kSharedText: return invariant::ParseFloat(TextOf(v), out);
    default: return false;
  }
}

bool ToBool(const TrelkValue::Variant& v, bool& out) {
  switch (v.index()) {
    case 1: out = std::get<bool>(v); return true;
    case 2: out = std::get<std::int32_t>(v) != 0; return true;
    case 3: out = std::get<std::int64_t>(v) != 0; return true;
    case 4: out = std::get<std::uint16_t>(v) != 0; return true;
    case 5: out = std::get<std::uint32_t>(v) != 0; return true;
    case 6: out = std::get<std::uint64_t>(v) != 0; return true;
    case 7: out = std::get<float>(v) != 0.0f; return true;
    // NaN differs from zero and so converts to true; negative zero equals zero and gives false.
    case 8: out = std::get<double>(v) != 0.0; return true;
    case kText:
    case kSharedText: {
      std::string_view s = TextOf(v);
      while (!s.empty() && IsWhiteOrNul(s.front())) s.remove_prefix(1);
      while (!s.empty() && IsWhiteOrNul(s.back())) s.remove_suffix(1);
      // Only these two words are accepted once the ends are trimmed: " True" converts, while the
      // text "1" fails although the number 1 would convert.
      if (EqualsNoCase(s, "true")) {
        out = true;
        return true;
      }
      if (EqualsNoCase(s, "false")) {
        out = false;
        return true;
      }
      return false;
    }
    default: return false;
  }
}

template <class I>
void AppendInteger(std::string& out, I v) {
  // The longest 64-bit integer takes 20 characters with its sign, so to_chars always has room. It
  // writes no terminator, hence the append up to res.ptr.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

template <class T>
bool TrelkValue::TryConvert(T& result) const {
  if constexpr (std::same_as<T, TrelkValue>) {
    result = *this;
    return true;
  } else if constexpr (std::same_as<T, bool>) {
    return ToBool(v_, result);
  } else if constexpr (std::same_as<T, std::int32_t> || std::same_as<T, std::int64_t>) {
    return ToInteger(v_, result);
  } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
    return ToFloating(v_, result);
  } else if constexpr (std::same_as<T, std::string>) {
    // Shared kinds are refused here, although ToText would return a name for them, so that a
    // kind's name is not mistaken for real text. Null passes and gives an empty string.
    switch (Kind()) {
      case TrelkKind::Object:
      case TrelkKind::List:
      case TrelkKind::Bytes:
      case TrelkKind::Convertable:
        return false;
      default:
        result = ToText();
        return true;
    }
  } else {
    // The remaining targets are the shared pointers. Null is accepted as nullptr, and otherwise
    // the stored kind must match exactly.
    if (IsNull()) {
      result = nullptr;
      return true;
    }
    if (const T* p = std::get_if<T>(&v_)) {
      result = *p;
      return true;
    }
    return false;
  }
}

// The template's body is visible only in this file, so callers elsewhere link against these
// instantiations. A new target type needs a line here and a matching extern declaration in the
// header.
template bool TrelkValue::TryConvert<bool>(bool&) const;
template bool TrelkValue::TryConvert<std::int32_t>(std::int32_t&) const;
template bool TrelkValue::TryConvert<std::int64_t>(std::int64_t&) const;
template bool TrelkValue::TryConvert<float>(float&) const;
template bool TrelkValue::TryConvert<double>(double&) const;
template bool TrelkValue::TryConvert<std::string>(std::string&) const;
template bool TrelkValue::TryConvert<TrelkObjectPtr>(TrelkObjectPtr&) const;
template bool TrelkValue::TryConvert<TrelkListPtr>(TrelkListPtr&) const;
template bool TrelkValue::TryConvert<TrelkBytesPtr>(TrelkBytesPtr&) const;
template bool TrelkValue::TryConvert<TrelkValue>(TrelkValue&) const;

std::string TrelkValue::ToText() const {
  std::string out;
  switch (Kind()) {
    case TrelkKind::Null: break;
    case TrelkKind::Bool: out = std::get<bool>(v_) ? "True" : "False"; break;
    case TrelkKind::Int32: AppendInteger(out, std::get<std::int32_t>(v_)); break;
    case TrelkKind::Int64: AppendInteger(out, std::get<std::int64_t>(v_)); break;
    case TrelkKind::UInt16: AppendInteger(out, std::get<std::uint16_t>(v_)); break;
    case TrelkKind::UInt32: AppendInteger(out, std::get<std::uint32_t>(v_)); break;
    case TrelkKind::UInt64: AppendInteger(out, std::get<std::uint64_t>(v_)); break;
    case TrelkKind::Float: invariant::AppendGeneral(out, std::get<float>(v_)); break;
    case TrelkKind::Double: invariant::AppendGeneral(out, std::get<double>(v_)); break;
    // TextView reads both stored forms of text, and the assignment copies the characters out.
    case TrelkKind::String: out = TextView(); break;
    case TrelkKind::Object: out = "TrelkObject"; break;
    case TrelkKind::List: out = "TrelkList"; break;
    case TrelkKind::Bytes: out = "TrelkBytes"; break;
    case TrelkKind::Convertable: out = "ITrelkObjectConvertable"; break;
  }
  return out;
}

bool operator==(const TrelkValue& a, const TrelkValue& b) noexcept {
  // Numbers of different kinds are unequal even at the same value: an Int32 1 does not equal an
  // Int64 1. Both text forms report String and go on to the comparison by content.
  if (a.Kind() != b.Kind()) return false;
  switch (a.Kind()) {
    // Comparing the variants directly would call equal texts different when one is a std::string
    // and the other a shared block, because their indexes differ.
    case TrelkKind::String: return a.TextView() == b.TextView();
    case TrelkKind::Float: {
      float x = std::get<float>(a.v_), y = std::get<float>(b.v_);
      // NaN is unequal to itself under ==, so the second test is what makes two NaN values match.
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case TrelkKind::Double: {
      double x = std::get<double>(a.v_), y = std::get<double>(b.v_);
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    default:
      // shared_ptr compares by address, which is the identity rule.
      return a.v_ == b.v_;
  }
}

}  // namespace server_client
