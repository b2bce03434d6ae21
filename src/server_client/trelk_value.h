#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "server_client/i_trelk_object_convertable.h"

namespace server_client {

class TrelkObject;
class TrelkValue;

namespace detail {
class TrelkObjectBuilder;
}

using TrelkObjectPtr = std::shared_ptr<TrelkObject>;
using TrelkList = std::vector<TrelkValue>;
using TrelkListPtr = std::shared_ptr<TrelkList>;
using TrelkBytes = std::vector<std::uint8_t>;
using TrelkBytesPtr = std::shared_ptr<TrelkBytes>;
using TrelkConvertablePtr = std::shared_ptr<const ITrelkObjectConvertable>;

enum class TrelkKind : std::uint8_t {
  Null,
  Bool,
  Int32,
  Int64,
  UInt16,
  UInt32,
  UInt64,
  Float,
  Double,
  String,
  Object,
  List,
  Bytes,
  Convertable,
};

// One value of a message. Scalars and text are held by value; maps, lists, byte
// arrays and records are shared, so copying a value is cheap and two copies
// name the same nested map (the codecs and ContentEquals treat them by
// identity). A null pointer of any shared kind is stored as null.
//
// Integer kinds follow the C++ type: signed up to 32 bits and 8-bit unsigned
// become Int32, 16-/32-/64-bit unsigned keep their width. Note that a
// std::size_t is an unsigned 64-bit value and is always written as uint 64.
class TrelkValue {
 public:
  using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, std::uint16_t, std::uint32_t,
                               std::uint64_t, float, double, std::string, TrelkObjectPtr, TrelkListPtr,
                               TrelkBytesPtr, TrelkConvertablePtr>;

  TrelkValue() noexcept = default;
  TrelkValue(std::nullptr_t) noexcept {}
  TrelkValue(bool v) noexcept : v_(v) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
             !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
  TrelkValue(T v) noexcept : v_(FromIntegral(v)) {}
  template <class E>
    requires std::is_enum_v<E>
  TrelkValue(E v) noexcept : TrelkValue(static_cast<std::underlying_type_t<E>>(v)) {}
  TrelkValue(float v) noexcept : v_(v) {}
  TrelkValue(double v) noexcept : v_(v) {}
  TrelkValue(const char* v) : v_(v ? Variant(std::string(v)) : Variant()) {}
  TrelkValue(std::string v) noexcept : v_(std::move(v)) {}
  TrelkValue(std::string_view v) : v_(std::string(v)) {}
  TrelkValue(TrelkObject v);
  TrelkValue(TrelkObjectPtr v) noexcept;
  TrelkValue(TrelkList v);
  TrelkValue(TrelkListPtr v) noexcept;
  TrelkValue(TrelkBytes v);
  TrelkValue(TrelkBytesPtr v) noexcept;
  template <class T>
    requires std::derived_from<T, ITrelkObjectConvertable>
  TrelkValue(std::shared_ptr<T> v) noexcept {
    if (v) v_ = TrelkConvertablePtr(std::move(v));
  }

  TrelkKind Kind() const noexcept { return static_cast<TrelkKind>(v_.index()); }
  bool IsNull() const noexcept { return v_.index() == 0; }
  const Variant& Raw() const noexcept { return v_; }

  // The stored value when it is exactly of kind T, else nullptr.
  template <class T>
  const T* TryGet() const noexcept {
    return std::get_if<T>(&v_);
  }
  const std::string* AsString() const noexcept { return std::get_if<std::string>(&v_); }
  std::string* AsString() noexcept { return std::get_if<std::string>(&v_); }
  TrelkObjectPtr AsObject() const noexcept;
  TrelkListPtr AsList() const noexcept;
  TrelkBytesPtr AsBytes() const noexcept;

  // Lenient conversion under the invariant culture. On failure `result` is
  // left as it was. Supported T: bool, int32_t, int64_t, float, double,
  // std::string, TrelkObjectPtr, TrelkListPtr, TrelkBytesPtr, TrelkValue.
  // For text and the shared kinds a null converts (to "" or nullptr).
  template <class T>
  bool TryConvert(T& result) const;

  // Invariant-culture text: "" for null, "True"/"False", decimal integers,
  // general-format floats, the kind's name for maps, lists and byte arrays.
  std::string ToText() const;

  // Same kind and value; text by content; shared kinds by identity. NaN
  // equals NaN, as boxed floats compare.
  friend bool operator==(const TrelkValue& a, const TrelkValue& b) noexcept;

 private:
  friend class detail::TrelkObjectBuilder;

  template <class T, class... A>
  explicit TrelkValue(std::in_place_type_t<T> kind, A&&... args) : v_(kind, std::forward<A>(args)...) {}

  template <class T>
  static Variant FromIntegral(T v) noexcept {
    if constexpr (std::is_signed_v<T>) {
      if constexpr (sizeof(T) <= 4) {
        return Variant(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(v));
      } else {
        return Variant(std::in_place_type<std::int64_t>, static_cast<std::int64_t>(v));
      }
    } else if constexpr (sizeof(T) == 1) {
      return Variant(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(v));
    } else if constexpr (sizeof(T) == 2) {
      return Variant(std::in_place_type<std::uint16_t>, static_cast<std::uint16_t>(v));
    } else if constexpr (sizeof(T) == 4) {
      return Variant(std::in_place_type<std::uint32_t>, static_cast<std::uint32_t>(v));
    } else {
      return Variant(std::in_place_type<std::uint64_t>, static_cast<std::uint64_t>(v));
    }
  }

  Variant v_;
};

extern template bool TrelkValue::TryConvert<bool>(bool&) const;
extern template bool TrelkValue::TryConvert<std::int32_t>(std::int32_t&) const;
extern template bool TrelkValue::TryConvert<std::int64_t>(std::int64_t&) const;
extern template bool TrelkValue::TryConvert<float>(float&) const;
extern template bool TrelkValue::TryConvert<double>(double&) const;
extern template bool TrelkValue::TryConvert<std::string>(std::string&) const;
extern template bool TrelkValue::TryConvert<TrelkObjectPtr>(TrelkObjectPtr&) const;
extern template bool TrelkValue::TryConvert<TrelkListPtr>(TrelkListPtr&) const;
extern template bool TrelkValue::TryConvert<TrelkBytesPtr>(TrelkBytesPtr&) const;
extern template bool TrelkValue::TryConvert<TrelkValue>(TrelkValue&) const;

}  // namespace server_client
