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

// What the decoders use to build maps and values where they will live: a map
// and its entries in one block, entries and values constructed in place.
class TrelkObjectBuilder {
 public:
  using Entry = TrelkObject::Entry;

  // An empty map with room for `n` entries right behind it, in the block that
  // also holds the map and its reference counts.
  static TrelkObjectPtr MakeWithRoom(std::uint32_t n) {
    if (n == 0) return std::make_shared<TrelkObject>();
    void* room = nullptr;
    TrelkObjectPtr map = std::allocate_shared<TrelkObject>(RoomAllocator<TrelkObject>(sizeof(Entry) * n, &room));
    map->entries_ = static_cast<Entry*>(room);
    map->capacity_ = n;
    map->ownsEntries_ = false;
    return map;
  }

  // Adds `key` with the value from `make` (anything convertible to
  // TrelkValue, built in place), or when the key is there already replaces its
  // value where it stands. For maps made by MakeWithRoom(n) with at most n
  // keys added.
  template <class Make>
  static void Add(TrelkObject& map, std::string_view key, Make&& make) {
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
        if (k.size() == key.size() && std::memcmp(k.data(), key.data(), key.size()) == 0) {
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
  // where that room starts.
  template <class T>
  struct RoomAllocator {
    using value_type = T;

    RoomAllocator(std::size_t room_bytes, void** room_at) noexcept : room(room_bytes), at(room_at) {}
    template <class U>
    RoomAllocator(const RoomAllocator<U>& other) noexcept : room(other.room), at(other.at) {}

    T* allocate(std::size_t n) {
      constexpr std::size_t align = alignof(Entry);
      std::size_t head = (sizeof(T) * n + align - 1) / align * align;
      char* p = static_cast<char*>(::operator new(head + room));
      *at = p + head;
      return reinterpret_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(static_cast<void*>(p)); }

    template <class U>
    bool operator==(const RoomAllocator<U>&) const noexcept {
      return true;
    }

    std::size_t room;
    void** at;
  };
};

}  // namespace server_client::detail
