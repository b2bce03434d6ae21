#pragma once

// The player attributes: each key's kind and whether the client may write it.
// Only the synced keys are writable by the client; a client that could set
// softMoney would mint currency.

#include <string_view>
#include <vector>

namespace game_server {

enum class AttrKind { Int, Text, Free };

struct AttrKey {
  std::string_view key;
  AttrKind kind;
  bool clientWritable;
  // Readable by other players.
  bool isPublic;
};

// All keys in the order "attr.getAll" lists them.
const std::vector<AttrKey>& AttributeKeys();
const AttrKey* FindAttributeKey(std::string_view key);

// Size limits of the text and free-value keys.
inline constexpr std::size_t kMaxAttrText = 2048;
inline constexpr std::size_t kMaxAttrFreeBytes = 8192;

}  // namespace game_server
