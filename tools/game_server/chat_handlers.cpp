/*
 * Runs a chat kept in memory: one map leads from account to channel, one from channel to its
 * accounts, and a third holds the recent lines. Joining must come before saying, since the channel
 * is taken from the sender's membership and not from the request. One method serves the chat
 * request types and branches on the type; a spoken line is kept for later readers and queued as a
 * push to the members.
 */
#include "chat_handlers.h"

#include <optional>

#include "leaderboard_handlers.h"
#include "request_fields.h"

namespace game_server {

using server_client::TrelkList;
using server_client::TrelkObjectPtr;

namespace {

// The one chat channel the game has, the lines it keeps and their length.
constexpr std::int32_t kGlobalChatChannel = 1;
constexpr std::size_t kChatHistoryLines = 50;
constexpr std::size_t kMaxChatLineBytes = 512;

}  // namespace

ChatHandlers::ChatHandlers(AccountStore& store) : store_(store) {}

void ChatHandlers::Register(Dispatch& d) {
  for (const char* type : {"chat.join", "chat.say", "chat.last", "chat.leave", "chat.mute"})
    d.Add(type, this, &ChatHandlers::Chat);
}

void ChatHandlers::LeaveChat(std::int64_t account) {
  auto of = chatChannelOf_.find(account);
  if (of == chatChannelOf_.end()) return;
  // Copied out first, because the erase below invalidates the iterator.
  const std::int32_t channel = of->second;
  chatChannelOf_.erase(of);
  auto members = chatMembers_.find(channel);
  if (members == chatMembers_.end()) return;
  std::erase(members->second, account);
  // An empty channel keeps nothing, its lines included.
  if (members->second.empty()) {
    chatMembers_.erase(members);
    chatLines_.erase(channel);
  }
}

std::size_t ChatHandlers::ChannelCount() const { return chatMembers_.size(); }

std::string ChatHandlers::Chat(Request& r) {
  const std::int64_t a = r.state.account;
  auto channelOf = [&]() -> std::optional<std::int32_t> {
    auto it = chatChannelOf_.find(a);
    if (it == chatChannelOf_.end()) return std::nullopt;
    return it->second;
  };
  Fields f{r.in};
  if (r.type == "chat.join") {
    const auto channel = f.Int("channelID");
    if (f.bad) return kBadRequest;
    // Players here belong to no clan, so the global channel is the only one.
    if (*channel != kGlobalChatChannel) return "wrongValue";
    // Leaving first keeps an account in the member list only once; a repeated join would otherwise
    // add it again and double its pushes.
    LeaveChat(a);
    chatMembers_[*channel].push_back(a);
    chatChannelOf_[a] = *channel;
    r.out.Set("muteTimeLeft", 0);
    r.out.Set("channelID", *channel);
    r.out.Set("isModerator", false);
    return "ok";
  }
  if (r.type == "chat.say") {
    const std::string* line = f.Text("line");
    if (f.bad) return kBadRequest;
    const auto channel = channelOf();
    if (!channel) return "wrongState";
    if (line->empty() || line->size() > kMaxChatLineBytes) return "wrongValue";
    r.out.Set("muteTimeLeft", 0);
    // The info is text made at this moment and kept with the line, so later changes to the player
    // do not alter old lines.
    const std::string info = PlayerInfoText(store_, a);
    auto msg = Map(TrelkObject{{"isSystem", false},
                               {"channelID", *channel},
                               {"info", info},
                               {"line", *line},
                               {"ts", static_cast<std::int32_t>(r.now)}});
    auto& lines = chatLines_[*channel];
    lines.push_back(Map(TrelkObject{{"info", info}, {"line", *line}, {"ts", static_cast<std::int32_t>(r.now)},
                                    {"isSystem", false}}));
    // Lines arrive one at a time, so dropping one is enough: the 51st pushes out the oldest.
    if (lines.size() > kChatHistoryLines) lines.erase(lines.begin());
    // The sender is a member too and gets its own line back this way.
    for (std::int64_t member : chatMembers_[*channel]) r.fx.pushes.push_back({member, "chat.msg", msg});
    return "ok";
  }
  if (r.type == "chat.last") {
    auto list = std::make_shared<TrelkList>();
    // Outside a channel the list stays empty and the answer is still "ok", unlike chat.say, which
    // refuses.
    if (const auto channel = channelOf())
      if (auto it = chatLines_.find(*channel); it != chatLines_.end())
        for (const auto& l : it->second) list->push_back(l);
    r.out.Set("list", list);
    return "ok";
  }
  if (r.type == "chat.leave") {
    LeaveChat(a);
    return "ok";
  }
  // chat.mute is registered but has no branch above, so it ends here.
  return "notAllowed";
}

}  // namespace game_server
