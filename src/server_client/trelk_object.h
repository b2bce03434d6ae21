#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server_client/trelk_value.h"

namespace server_client {

namespace detail {
class TrelkObjectBuilder;
}

// Raised when a parsed document is not of the kind asked for (a JSON text whose
// top-level value is not an object).
class TrelkTypeCastError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The dynamic message object: text keys to values, in insertion order. Setting
// an existing key replaces its value in place. Copying a map copies its entries;
// nested maps and lists inside stay shared (see TrelkValue).
class TrelkObject {
 public:
  using Entry = std::pair<std::string, TrelkValue>;
  using const_iterator = const Entry*;

  TrelkObject() noexcept = default;
  TrelkObject(std::initializer_list<Entry> entries);
  TrelkObject(const TrelkObject& other);
  TrelkObject(TrelkObject&& other) noexcept;
  TrelkObject& operator=(const TrelkObject& other);
  TrelkObject& operator=(TrelkObject&& other) noexcept;
  ~TrelkObject();

  std::size_t Count() const noexcept { return count_; }
  bool Empty() const noexcept { return count_ == 0; }
  const_iterator begin() const noexcept { return entries_; }
  const_iterator end() const noexcept { return entries_ + count_; }
  void Reserve(std::size_t n);

  // Missing keys read as null; reading never adds a key.
  const TrelkValue& operator[](std::string_view key) const noexcept;
  const TrelkValue* Find(std::string_view key) const noexcept;
  bool ContainsKey(std::string_view key) const noexcept { return Find(key) != nullptr; }
  // Adds the key, or replaces its value where it stands.
  void Set(std::string_view key, TrelkValue value);
  void Set(std::string&& key, TrelkValue value);
  void Set(const char* key, TrelkValue value) { Set(std::string_view(key), std::move(value)); }

  // True when a T could be taken from the key (TrelkValue::TryConvert); on
  // false `result` keeps what it held.
  template <class T>
  bool TryGetValue(std::string_view key, T& result) const {
    const TrelkValue* v = Find(key);
    return v != nullptr && v->TryConvert(result);
  }
  // The converted value, or `default_value` on any failure.
  template <class T>
  T SafeGetValue(std::string_view key, T default_value) const {
    TryGetValue(key, default_value);
    return default_value;
  }
  std::string SafeGetValue(std::string_view key, const char* default_value) const {
    return SafeGetValue<std::string>(key, std::string(default_value ? default_value : ""));
  }
  // The stored value unchanged; null when the key is missing.
  TrelkValue SafeGetValue(std::string_view key) const { return (*this)[key]; }
  // `default_value` when the key is missing, else the value as invariant text
  // (null gives "").
  std::string SafeGetString(std::string_view key, std::string_view default_value = {}) const;

  // Shallow equality regardless of key order: scalars by kind and value, texts
  // by content, nested maps, lists and byte arrays by identity.
  static bool ContentEquals(const TrelkObject* first, const TrelkObject* second);
  static bool ContentEquals(const TrelkObject& first, const TrelkObject& second) {
    return ContentEquals(&first, &second);
  }
  static bool ContentEquals(const TrelkObjectPtr& first, const TrelkObjectPtr& second) {
    return ContentEquals(first.get(), second.get());
  }

  std::string ToJSONString() const;
  static std::string ConvertToJSONString(const TrelkValue& value);
  // Parses JSON text; nullptr for a top-level null. Raises
  // TrelkObjectJSONParserError on malformed text and TrelkTypeCastError when
  // the top-level value is not an object.
  static TrelkObjectPtr FromJSONString(std::string_view text, bool strict = true);

  // Disposes nested maps and empties this one. Lists are not walked.
  void Dispose();

  // The value stored under `key`, added as null when missing: lets a decoder
  // build a value where it will live.
  TrelkValue& Slot(std::string&& key);

 private:
  friend class detail::TrelkObjectBuilder;

  // Below this many entries a linear scan beats hashing the key.
  static constexpr std::size_t kIndexThreshold = 32;

  std::size_t FindIndex(std::string_view key) const noexcept;
  void Append(std::string&& key, TrelkValue&& value);
  // Files the entry just placed at the end under its key.
  void Indexed();
  void RebuildIndex();
  void Grow(std::size_t capacity);
  void Clear() noexcept;
  // Takes the entries of `other`, leaving it empty; this map holds none.
  void TakeFrom(TrelkObject& other) noexcept;

  static std::uint64_t KeyBit(std::string_view key) noexcept {
    std::size_t n = key.size();
    if (n == 0) return 1;
    // Length and three letters packed in one word, then one multiply: its
    // top six bits depend on all of them.
    const std::uint32_t packed = static_cast<std::uint32_t>(n) ^
                                 (std::uint32_t{static_cast<unsigned char>(key[0])} << 8) ^
                                 (std::uint32_t{static_cast<unsigned char>(key[n - 1])} << 16) ^
                                 (std::uint32_t{static_cast<unsigned char>(key[n / 2])} << 24);
    return std::uint64_t{1} << ((packed * 0x9E3779B1u) >> 26);
  }

  // Entries in insertion order. A decoded map keeps them in the same block as
  // the map itself (`ownsEntries_` false); growing past that room moves them
  // to a block of their own.
  Entry* entries_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  bool ownsEntries_ = true;
  // One bit per key of a small map (from its length and a few characters):
  // a key whose bit is clear is missing without a scan.
  std::uint64_t keyBits_ = 0;
  // Open-addressing table of entry index + 1, built once the map grows past a
  // few entries; small maps are searched linearly.
  std::vector<std::uint32_t> index_;
};

}  // namespace server_client
