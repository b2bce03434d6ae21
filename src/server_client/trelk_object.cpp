#include "server_client/trelk_object.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "server_client/json_decoder.h"
#include "server_client/json_writer.h"
#include "server_client/trelk_object_builder.h"

namespace server_client {

namespace {

const TrelkValue kNull;

// FNV-1a: keys are short, and this is cheaper than the library hash on them.
std::size_t HashKey(std::string_view key) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

namespace detail {

// The count starts far above any number of blocks a chunk can hold; every
// freed block takes one off, and closing the chunk takes off the rest of the
// start less the blocks handed out. It reaches zero once, when the chunk is
// closed and all its blocks are freed.
struct MessageArena::Chunk {
  static constexpr std::int64_t kStart = std::int64_t{1} << 40;
  alignas(16) std::atomic<std::int64_t> live;
};

namespace {

constexpr std::size_t kChunkHead = (sizeof(MessageArena::Chunk) + 15) / 16 * 16;
// Idle chunks kept for the next large message; beyond this they go back.
constexpr std::size_t kPooledChunks = 128;

class ChunkPool {
 public:
  // Reserved up front, so keeping a chunk never allocates.
  ChunkPool() { idle_.reserve(kPooledChunks); }

  void* Take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        void* c = idle_.back();
        idle_.pop_back();
        return c;
      }
    }
    void* c = std::aligned_alloc(MessageArena::kChunkBytes, MessageArena::kChunkBytes);
    if (c == nullptr) throw std::bad_alloc();
    return c;
  }

  void Give(void* chunk) noexcept {
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kPooledChunks) {
        idle_.push_back(chunk);
        return;
      }
    }
    std::free(chunk);
  }

 private:
  std::mutex mutex_;
  std::vector<void*> idle_;
};

// Never destroyed: blocks of values held in statics are freed after every
// destructor has run.
ChunkPool& Pool() {
  static ChunkPool* pool = new ChunkPool;
  return *pool;
}

}  // namespace

namespace {
thread_local MessageArena* t_decoding = nullptr;
}  // namespace

MessageArena::MessageArena() noexcept : outer_(t_decoding) { t_decoding = this; }

MessageArena::~MessageArena() {
  t_decoding = outer_;
  Close();
}

MessageArena* MessageArena::Current() noexcept { return t_decoding; }

// Each list block starts with where it came from; the elements follow,
// aligned as any block.
namespace {
constexpr std::size_t kListHead = 16;
}  // namespace

void* AllocateListBlock(std::size_t bytes) {
  MessageArena* arena = t_decoding;
  const bool pooled = arena != nullptr && bytes + kListHead <= MessageArena::kLargestBlock;
  char* block = static_cast<char*>(pooled ? arena->Allocate(bytes + kListHead) : ::operator new(bytes + kListHead));
  *reinterpret_cast<bool*>(block) = pooled;
  return block + kListHead;
}

void FreeListBlock(void* elements) noexcept {
  if (elements == nullptr) return;
  char* block = static_cast<char*>(elements) - kListHead;
  if (*reinterpret_cast<bool*>(block)) {
    MessageArena::Free(block);
  } else {
    ::operator delete(block);
  }
}

void* MessageArena::Allocate(std::size_t bytes) {
  bytes = (bytes + 15) / 16 * 16;
  if (chunk_ == nullptr || static_cast<std::size_t>(end_ - next_) < bytes) {
    Close();
    char* c = static_cast<char*>(Pool().Take());
    chunk_ = ::new (c) Chunk{Chunk::kStart};
    next_ = c + kChunkHead;
    end_ = c + kChunkBytes;
    handed_ = 0;
  }
  void* p = next_;
  next_ += bytes;
  ++handed_;
  return p;
}

void MessageArena::Free(void* block) noexcept {
  auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1));
  if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    chunk->~Chunk();
    Pool().Give(chunk);
  }
}

void MessageArena::Close() noexcept {
  if (chunk_ == nullptr) return;
  std::int64_t rest = Chunk::kStart - handed_;
  if (chunk_->live.fetch_sub(rest, std::memory_order_acq_rel) == rest) {
    chunk_->~Chunk();
    Pool().Give(chunk_);
  }
  chunk_ = nullptr;
}

}  // namespace detail

TrelkObject::TrelkObject(std::initializer_list<Entry> entries) {
  Reserve(entries.size());
  for (const Entry& e : entries) Set(e.first, e.second);
}

TrelkObject::TrelkObject(const TrelkObject& other) : keyBits_(other.keyBits_), index_(other.index_) {
  if (other.count_ == 0) return;
  Entry* data = static_cast<Entry*>(::operator new(sizeof(Entry) * other.count_));
  std::uint32_t n = 0;
  try {
    for (; n < other.count_; ++n) std::construct_at(data + n, other.entries_[n]);
  } catch (...) {
    std::destroy_n(data, n);
    ::operator delete(data);
    throw;
  }
  entries_ = data;
  count_ = capacity_ = n;
}

TrelkObject::TrelkObject(TrelkObject&& other) noexcept { TakeFrom(other); }

TrelkObject& TrelkObject::operator=(const TrelkObject& other) {
  if (this != &other) {
    TrelkObject copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TrelkObject& TrelkObject::operator=(TrelkObject&& other) noexcept {
  if (this == &other) return *this;
  // The old entries go last: `other` may live inside one of them.
  Entry* old = entries_;
  std::uint32_t oldCount = count_;
  bool ownedOld = ownsEntries_;
  entries_ = nullptr;
  count_ = capacity_ = 0;
  ownsEntries_ = true;
  keyBits_ = 0;
  index_.clear();
  TakeFrom(other);
  std::destroy_n(old, oldCount);
  if (ownedOld) ::operator delete(old);
  return *this;
}

TrelkObject::~TrelkObject() { Clear(); }

template <std::size_t... I>
constexpr bool TriviallyDestructibleUpTo(std::index_sequence<I...>) {
  return (std::is_trivially_destructible_v<std::variant_alternative_t<I, TrelkValue::Variant>> && ...);
}
static_assert(TriviallyDestructibleUpTo(std::make_index_sequence<static_cast<std::size_t>(TrelkKind::Double) + 1>()));

void TrelkObject::Clear() noexcept {
  for (Entry* e = entries_, *end = entries_ + count_; e != end; ++e) {
    std::destroy_at(&e->first);
    // A scalar holds nothing to release: its storage is simply reused, which
    // spares a dispatch on the kind for most entries of a large message.
    if (e->second.Kind() > TrelkKind::Double) std::destroy_at(&e->second);
  }
  if (ownsEntries_) ::operator delete(entries_);
  entries_ = nullptr;
  count_ = capacity_ = 0;
  ownsEntries_ = true;
  keyBits_ = 0;
  index_.clear();
}

void TrelkObject::TakeFrom(TrelkObject& other) noexcept {
  if (other.ownsEntries_) {
    entries_ = other.entries_;
    count_ = other.count_;
    capacity_ = other.capacity_;
  } else if (other.count_ != 0) {
    // Entries kept in the block of `other` cannot change hands: they move one
    // by one into storage of this map's own. Moves promise not to throw, so
    // running out of memory here ends the program.
    entries_ = static_cast<Entry*>(::operator new(sizeof(Entry) * other.count_));
    count_ = capacity_ = other.count_;
    for (std::uint32_t i = 0; i < count_; ++i) {
      std::construct_at(entries_ + i, std::move(other.entries_[i]));
      std::destroy_at(other.entries_ + i);
    }
  }
  ownsEntries_ = true;
  keyBits_ = other.keyBits_;
  index_ = std::move(other.index_);
  other.entries_ = nullptr;
  other.count_ = other.capacity_ = 0;
  other.ownsEntries_ = true;
  other.keyBits_ = 0;
  other.index_.clear();
}

void TrelkObject::Reserve(std::size_t n) {
  if (n > capacity_) Grow(n);
}

void TrelkObject::Grow(std::size_t capacity) {
  if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TrelkObject too large");
  Entry* data = static_cast<Entry*>(::operator new(sizeof(Entry) * capacity));
  // Entries move without throwing: strings, variants and shared pointers.
  for (std::uint32_t i = 0; i < count_; ++i) {
    std::construct_at(data + i, std::move(entries_[i]));
    std::destroy_at(entries_ + i);
  }
  if (ownsEntries_) ::operator delete(entries_);
  entries_ = data;
  capacity_ = static_cast<std::uint32_t>(capacity);
  ownsEntries_ = true;
}

std::size_t TrelkObject::FindIndex(std::string_view key) const noexcept {
  if (index_.empty()) {
    if ((keyBits_ & KeyBit(key)) == 0) return count_;
    for (std::size_t i = 0; i < count_; ++i) {
      const std::string& k = entries_[i].first;
      if (k.size() == key.size() && (key.empty() || (k[0] == key[0] && std::memcmp(k.data(), key.data(), key.size()) == 0))) {
        return i;
      }
    }
    return count_;
  }
  std::size_t mask = index_.size() - 1;
  for (std::size_t slot = HashKey(key) & mask;; slot = (slot + 1) & mask) {
    std::uint32_t e = index_[slot];
    if (e == 0) return count_;
    if (entries_[e - 1].first == key) return e - 1;
  }
}

const TrelkValue* TrelkObject::Find(std::string_view key) const noexcept {
  std::size_t i = FindIndex(key);
  return i < count_ ? &entries_[i].second : nullptr;
}

const TrelkValue& TrelkObject::operator[](std::string_view key) const noexcept {
  const TrelkValue* v = Find(key);
  return v ? *v : kNull;
}

void TrelkObject::RebuildIndex() {
  std::size_t slots = 32;
  while (slots < count_ * 2) slots *= 2;
  index_.assign(slots, 0);
  std::size_t mask = slots - 1;
  for (std::size_t i = 0; i < count_; ++i) {
    std::size_t slot = HashKey(entries_[i].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

void TrelkObject::Append(std::string&& key, TrelkValue&& value) {
  if (count_ == capacity_) Grow(capacity_ < 2 ? 4 : std::size_t{capacity_} * 2);
  std::construct_at(entries_ + count_, std::move(key), std::move(value));
  ++count_;
  Indexed();
}

void TrelkObject::Indexed() {
  const std::string& key = entries_[count_ - 1].first;
  if (index_.empty()) {
    keyBits_ |= KeyBit(key);
    if (count_ > kIndexThreshold) RebuildIndex();
    return;
  }
  if (count_ * 2 > index_.size()) {
    RebuildIndex();
    return;
  }
  std::size_t mask = index_.size() - 1;
  std::size_t slot = HashKey(key) & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = count_;
}

void TrelkObject::Set(std::string_view key, TrelkValue value) {
  std::size_t i = FindIndex(key);
  if (i < count_) {
    entries_[i].second = std::move(value);
    return;
  }
  Append(std::string(key), std::move(value));
}

void TrelkObject::Set(std::string&& key, TrelkValue value) {
  std::size_t i = FindIndex(key);
  if (i < count_) {
    entries_[i].second = std::move(value);
    return;
  }
  Append(std::move(key), std::move(value));
}

TrelkValue& TrelkObject::Slot(std::string&& key) {
  std::size_t i = FindIndex(key);
  if (i < count_) return entries_[i].second;
  Append(std::move(key), TrelkValue());
  return entries_[count_ - 1].second;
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
  TrelkObject entries(std::move(*this));
  for (const Entry& e : entries) {
    if (TrelkObjectPtr nested = e.second.AsObject()) nested->Dispose();
  }
}

}  // namespace server_client
