#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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

// Element storage of lists. While a large frame is decoded on this thread the
// blocks come from its arena, else from the heap; each block records where it
// came from, so a list can be grown, moved and freed anywhere afterwards.
void* AllocateListBlock(std::size_t bytes);
void FreeListBlock(void* block) noexcept;

template <class T>
struct ListAllocator {
  using value_type = T;

  ListAllocator() noexcept = default;
  template <class U>
  ListAllocator(const ListAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateListBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { FreeListBlock(p); }

  template <class U>
  bool operator==(const ListAllocator<U>&) const noexcept {
    return true;
  }
};

// Text of a decoded frame in one block of the frame's arena: a count of
// holders, the length and the bytes. Copies share the block; the last one
// frees it.
class SharedText {
 public:
  // `block` is an arena block of at least BlockBytes(size) bytes.
  SharedText(void* block, const char* text, std::uint32_t size) noexcept : block_(static_cast<Block*>(block)) {
    ::new (block_) Block{{1}, size};
    std::memcpy(static_cast<void*>(block_ + 1), text, size);
  }
  SharedText(const SharedText& other) noexcept : block_(other.block_) {
    if (block_) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedText& operator=(SharedText other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedText() {
    if (block_) Release();
  }

  static constexpr std::size_t BlockBytes(std::size_t size) { return sizeof(Block) + size; }
  friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.View() == b.View(); }
  std::string_view View() const noexcept {
    return block_ ? std::string_view(reinterpret_cast<const char*>(block_ + 1), block_->size) : std::string_view();
  }

 private:
  // The bytes follow.
  struct Block {
    std::atomic<std::uint32_t> holders;
    std::uint32_t size;
  };
  void Release() noexcept;

  Block* block_;
};

}  // namespace detail

using TrelkObjectPtr = std::shared_ptr<TrelkObject>;
using TrelkList = std::vector<TrelkValue, detail::ListAllocator<TrelkValue>>;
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
// The longer texts of a large decoded frame stay in the frame's arena, shared
// by copies, and become a std::string where one is asked for (AsString,
// TryGet<std::string>); reading them as text (TextView, TryConvert, ToText)
// leaves them where they are. Like the rest of a message, a value is used by
// one thread at a time.
//
// Integer kinds follow the C++ type: signed up to 32 bits and 8-bit unsigned
// become Int32, 16-/32-/64-bit unsigned keep their width. Note that a
// std::size_t is an unsigned 64-bit value and is always written as uint 64.
class TrelkValue {
 public:
  using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, std::uint16_t, std::uint32_t,
                               std::uint64_t, float, double, std::string, TrelkObjectPtr, TrelkListPtr,
                               TrelkBytesPtr, TrelkConvertablePtr, detail::SharedText>;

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

  TrelkKind Kind() const noexcept {
    const std::size_t i = v_.index();
    return i == kSharedText ? TrelkKind::String : static_cast<TrelkKind>(i);
  }
  bool IsNull() const noexcept { return v_.index() == 0; }
  // The value as stored: a text may be a std::string or a detail::SharedText
  // (read it through TextView).
  const Variant& Raw() const noexcept { return v_; }

  // The stored value when it is exactly of kind T, else nullptr.
  template <class T>
  const T* TryGet() const {
    if constexpr (std::same_as<T, std::string>) {
      return AsString();
    } else {
      return std::get_if<T>(&v_);
    }
  }
  const std::string* AsString() const {
    if (v_.index() == kSharedText) [[unlikely]] OwnText();
    return std::get_if<std::string>(&v_);
  }
  std::string* AsString() {
    if (v_.index() == kSharedText) [[unlikely]] OwnText();
    return std::get_if<std::string>(&v_);
  }
  // The text, or empty when the value is not text.
  std::string_view TextView() const noexcept {
    if (const auto* s = std::get_if<std::string>(&v_)) return *s;
    if (const auto* t = std::get_if<detail::SharedText>(&v_)) return t->View();
    return {};
  }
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

  static constexpr std::size_t kSharedText = std::variant_size_v<Variant> - 1;

  template <class T, class... A>
  explicit TrelkValue(std::in_place_type_t<T> kind, A&&... args) : v_(kind, std::forward<A>(args)...) {}

  // Turns a shared text into a std::string of this value's own.
  void OwnText() const;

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

  // Mutable so that a shared text can become a std::string on first request.
  mutable Variant v_;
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
