#include "server_client/trelk_object.h"

#include <algorithm>
#include <cstring>

#include "server_client/json_decoder.h"
#include "server_client/json_writer.h"

namespace server_client {

namespace {

// Below this many entries a linear scan beats hashing the key.
constexpr std::size_t kIndexThreshold = 32;

const TrelkValue kNull;

// FNV-1a: keys are short, and this is cheaper than the library hash on them.
std::size_t HashKey(std::string_view key) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

TrelkObject::TrelkObject(std::initializer_list<Entry> entries) {
  Reserve(entries.size());
  for (const Entry& e : entries) Set(e.first, e.second);
}

void TrelkObject::Reserve(std::size_t n) { entries_.reserve(n); }

std::size_t TrelkObject::FindIndex(std::string_view key) const noexcept {
  if (index_.empty()) {
    if ((keyBits_ & KeyBit(key)) == 0) return entries_.size();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::string& k = entries_[i].first;
      if (k.size() == key.size() && (key.empty() || (k[0] == key[0] && std::memcmp(k.data(), key.data(), key.size()) == 0))) {
        return i;
      }
    }
    return entries_.size();
  }
  std::size_t mask = index_.size() - 1;
  for (std::size_t slot = HashKey(key) & mask;; slot = (slot + 1) & mask) {
    std::uint32_t e = index_[slot];
    if (e == 0) return entries_.size();
    if (entries_[e - 1].first == key) return e - 1;
  }
}

const TrelkValue* TrelkObject::Find(std::string_view key) const noexcept {
  std::size_t i = FindIndex(key);
  return i < entries_.size() ? &entries_[i].second : nullptr;
}

const TrelkValue& TrelkObject::operator[](std::string_view key) const noexcept {
  const TrelkValue* v = Find(key);
  return v ? *v : kNull;
}

void TrelkObject::RebuildIndex() {
  std::size_t slots = 32;
  while (slots < entries_.size() * 2) slots *= 2;
  index_.assign(slots, 0);
  std::size_t mask = slots - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = HashKey(entries_[i].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

void TrelkObject::Append(std::string&& key, TrelkValue&& value) {
  entries_.emplace_back(std::move(key), std::move(value));
  if (index_.empty()) {
    keyBits_ |= KeyBit(entries_.back().first);
    if (entries_.size() > kIndexThreshold) RebuildIndex();
    return;
  }
  if (entries_.size() * 2 > index_.size()) {
    RebuildIndex();
    return;
  }
  std::size_t mask = index_.size() - 1;
  std::size_t slot = HashKey(entries_.back().first) & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = static_cast<std::uint32_t>(entries_.size());
}

void TrelkObject::Set(std::string_view key, TrelkValue value) {
  std::size_t i = FindIndex(key);
  if (i < entries_.size()) {
    entries_[i].second = std::move(value);
    return;
  }
  Append(std::string(key), std::move(value));
}

void TrelkObject::Set(std::string&& key, TrelkValue value) {
  std::size_t i = FindIndex(key);
  if (i < entries_.size()) {
    entries_[i].second = std::move(value);
    return;
  }
  Append(std::move(key), std::move(value));
}

TrelkValue& TrelkObject::Slot(std::string&& key) {
  std::size_t i = FindIndex(key);
  if (i < entries_.size()) return entries_[i].second;
  Append(std::move(key), TrelkValue());
  return entries_.back().second;
}

std::string TrelkObject::SafeGetString(std::string_view key, std::string_view default_value) const {
  const TrelkValue* v = Find(key);
  return v ? v->ToText() : std::string(default_value);
}

bool TrelkObject::ContentEquals(const TrelkObject* first, const TrelkObject* second) {
  if (first == second) return true;
  if (first == nullptr || second == nullptr) return false;
  if (first->Count() != second->Count()) return false;
  // Keys are unique, so a lookup of each key of one map in the other is the
  // same as comparing both maps sorted by key.
  for (const Entry& e : *first) {
    const TrelkValue* other = second->Find(e.first);
    if (other == nullptr || !(e.second == *other)) return false;
  }
  return true;
}

std::string TrelkObject::ToJSONString() const {
  std::string out;
  JSONWriter::Write(*this, out);
  return out;
}

std::string TrelkObject::ConvertToJSONString(const TrelkValue& value) {
  std::string out;
  JSONWriter::Write(value, out);
  return out;
}

TrelkObjectPtr TrelkObject::FromJSONString(std::string_view text, bool strict) {
  JSONDecoder decoder(text, strict);
  const TrelkValue& value = decoder.getValue();
  if (value.IsNull()) return nullptr;
  TrelkObjectPtr map = value.AsObject();
  if (!map) throw TrelkTypeCastError("Specified cast is not valid.");
  return map;
}

void TrelkObject::Dispose() {
  // Empty the map before walking the values, so a map that reaches itself
  // through its values ends the walk instead of recursing forever.
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  index_.clear();
  keyBits_ = 0;
  for (Entry& e : entries) {
    if (TrelkObjectPtr nested = e.second.AsObject()) nested->Dispose();
  }
}

}  // namespace server_client
