#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <tuple>
#include <utility>

#include "server_client/trelk_object.h"
#include "server_client/trelk_value.h"

namespace server_client::detail {

// Hands out the small blocks of one decoded message from shared chunks, so a
// large message costs a few chunk hand-outs instead of a heap call per map,
// and its memory is reused from message to message instead of going back to
// the system. A chunk returns to a bounded pool once the last block cut from
// it is freed, on whatever thread that happens; blocks never move between
// messages, so what one message keeps alive is at most its own chunks.
class MessageArena {
 public:
  static constexpr std::size_t kChunkBytes = 64 * 1024;
  // Larger blocks come from the heap.
  static constexpr std::size_t kLargestBlock = 4096;

  // The arena of the frame being decoded on this thread, until it goes.
  MessageArena() noexcept;
  MessageArena(const MessageArena&) = delete;
  MessageArena& operator=(const MessageArena&) = delete;
  ~MessageArena();

  // At most kLargestBlock bytes, aligned for any scalar.
  void* Allocate(std::size_t bytes);
  static void Free(void* block) noexcept;
  // The arena of the frame being decoded on this thread, or nullptr.
  static MessageArena* Current() noexcept;

  // Head of each chunk: what is left to free in it.
  struct Chunk;

 private:
  void Close() noexcept;

  Chunk* chunk_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::int64_t handed_ = 0;
  MessageArena* outer_;
};

// What the decoders use to build maps and values where they will live: a map
// and its entries in one block, entries and values constructed in place.
class TrelkObjectBuilder {
 public:
  using Entry = TrelkObject::Entry;

  // An empty map with room for `n` entries right behind it, in the block that
  // also holds the map and its reference counts.
  // Small blocks come from `arena` when one is given.
  static TrelkObjectPtr MakeWithRoom(std::uint32_t n, MessageArena* arena = nullptr) {
    void* room = nullptr;
    TrelkObjectPtr map =
        std::allocate_shared<TrelkObject>(RoomAllocator<TrelkObject>(sizeof(Entry) * n, &room, arena));
    if (n == 0) return map;
    map->entries_ = static_cast<Entry*>(room);
    map->capacity_ = n;
    map->ownsEntries_ = false;
    return map;
  }

  static TrelkListPtr MakeList(MessageArena* arena = nullptr) {
    return std::allocate_shared<TrelkList>(RoomAllocator<TrelkList>(0, nullptr, arena));
  }

  // Adds `key` with the value from `make` (anything convertible to
  // TrelkValue, built in place), or when the key is there already replaces its
  // value where it stands. For maps made by MakeWithRoom(n) with at most n
  // keys added.
  // Inlined into the decoder's entry loop, which then pays one call frame per
  // map instead of one per entry.
  template <class Make>
  [[gnu::always_inline]] static void Add(TrelkObject& map, std::string_view key, Make&& make) {
    if (map.capacity_ > kIndexThreshold) {
      std::size_t at = map.FindIndex(key);
      if (at < map.count_) {
        map.entries_[at].second = std::forward<Make>(make);
      } else {
        AddNew(map, key, std::forward<Make>(make));
      }
      return;
    }
    // A map that never grows past the threshold is never indexed: its key
    // bits alone rule out most repeats.
    std::uint64_t bit = TrelkObject::KeyBit(key);
    if (map.keyBits_ & bit) {
      for (std::uint32_t i = 0; i < map.count_; ++i) {
        const std::string& k = map.entries_[i].first;
        if (k.size() == key.size() && (key.empty() || k[0] == key[0]) &&
            std::memcmp(k.data(), key.data(), key.size()) == 0) {
          map.entries_[i].second = std::forward<Make>(make);
          return;
        }
      }
    }
    std::construct_at(map.entries_ + map.count_, std::piecewise_construct, std::forward_as_tuple(key),
                      std::forward_as_tuple(std::forward<Make>(make)));
    ++map.count_;
    map.keyBits_ |= bit;
  }

  // Appends a key known to be missing, in room known to be there; the value
  // comes from `make` (anything convertible to TrelkValue), built in place.
  template <class Key, class Make>
  static void AddNew(TrelkObject& map, Key&& key, Make&& make) {
    std::construct_at(map.entries_ + map.count_, std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                      std::forward_as_tuple(std::forward<Make>(make)));
    ++map.count_;
    map.Indexed();
  }

  // Values of one kind built in place, without the null checks of the public
  // constructors: the pointers given are never null.
  template <class T, class... A>
  static TrelkValue Value(A&&... args) {
    return TrelkValue(std::in_place_type<T>, std::forward<A>(args)...);
  }

 private:
  static constexpr std::size_t kIndexThreshold = TrelkObject::kIndexThreshold;

  // Allocates what it is asked for plus `room` bytes behind it, and tells
  // where that room starts (when `room_at` is given). Blocks small enough come
  // from the arena, when there is one.
  template <class T>
  struct RoomAllocator {
    using value_type = T;

    RoomAllocator(std::size_t room_bytes, void** room_at, MessageArena* from) noexcept
        : room(room_bytes), at(room_at), arena(from), pooled(from != nullptr) {}
    template <class U>
    RoomAllocator(const RoomAllocator<U>& other) noexcept
        : room(other.room), at(other.at), arena(other.arena), pooled(other.pooled) {}

    static constexpr std::size_t Head(std::size_t n) {
      constexpr std::size_t align = alignof(Entry);
      return (sizeof(T) * n + align - 1) / align * align;
    }
    bool Pooled(std::size_t n) const noexcept { return pooled && Head(n) + room <= MessageArena::kLargestBlock; }

    T* allocate(std::size_t n) {
      std::size_t head = Head(n);
      char* p = static_cast<char*>(Pooled(n) ? arena->Allocate(head + room) : ::operator new(head + room));
      if (at != nullptr) *at = p + head;
      return reinterpret_cast<T*>(p);
    }
    // Once the message is read the arena is gone: `pooled` tells where the
    // block came from.
    void deallocate(T* p, std::size_t n) noexcept {
      if (Pooled(n)) {
        MessageArena::Free(p);
      } else {
        ::operator delete(static_cast<void*>(p));
      }
    }

    template <class U>
    bool operator==(const RoomAllocator<U>& other) const noexcept {
      return pooled == other.pooled;
    }

    std::size_t room;
    void** at;
    MessageArena* arena;
    bool pooled;
  };
};

}  // namespace server_client::detail
