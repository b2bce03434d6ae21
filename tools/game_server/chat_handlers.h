#pragma once

// The chat ("chat.*"): only the global channel, kept while it has members,
// with its last lines.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "account_store.h"
#include "request.h"

namespace game_server {

class ChatHandlers {
 public:
  explicit ChatHandlers(AccountStore& store);
  void Register(Dispatch& dispatch);
  // The account leaves its channel; an empty channel goes, its lines too.
  void LeaveChat(std::int64_t account);
  // Channels that have members.
  std::size_t ChannelCount() const;

 private:
  std::string Chat(Request& r);

  AccountStore& store_;
  // Members by channel, each member's channel, and the last lines of each
  // channel.
  std::map<std::int32_t, std::vector<std::int64_t>> chatMembers_;
  std::map<std::int64_t, std::int32_t> chatChannelOf_;
  std::map<std::int32_t, std::vector<server_client::TrelkObjectPtr>> chatLines_;
};

}  // namespace game_server
