/*
 * Declares the chat module: requests answer through per-call callbacks, while incoming lines go to
 * the handlers of one long-lived event. The event sits in a shared Events object that the module
 * and its message hook both use. Callbacks default to empty, and the replies are then dropped.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server_api/chat_message.h"
#include "server_api/trelk_api_base.h"
#include "server_client/trelk_event.h"

namespace server_api {

// Chat channels: join, leave, read the last lines, post and mute, and the
// push "chat.msg".
class TrelkApiModuleChat : public TrelkApiBase {
 public:
  using LastCallback = std::function<void(const std::string& errorCode, const std::vector<ChatMessage>& list)>;
  using LeaveCallback = std::function<void(const std::string& errorCode)>;
  using JoinCallback = std::function<void(const std::string& errorCode, std::int32_t muteTimeLeft,
                                          std::int32_t channelID, bool isModerator)>;
  using SayCallback = std::function<void(const std::string& errorCode, std::int32_t muteTimeLeft)>;
  using MuteCallback = LeaveCallback;

  using MsgEvent = server_client::TrelkEvent<const std::string&, bool, std::int32_t, const std::string&,
                                             const std::string&, std::int32_t>;
  using MsgHandler = MsgEvent::Handler;  // errorCode, isSystem, channelID, info, line, ts

  TrelkApiModuleChat();

  // The reference points into the shared Events, so don't keep it longer than the module.
  MsgEvent& Msg() { return mEvents->Msg; }

  bool Last(LastCallback callback = {});
  bool Leave(LeaveCallback callback = {});
  bool Join(std::int32_t channelID, JoinCallback callback = {});
  bool Say(const std::string& line, SayCallback callback = {});
  bool Mute(std::int32_t userID, std::int32_t time, const std::string& reason, MuteCallback callback = {});

 private:
  // Held apart from the module so that the hook can share it without pointing at the module
  // itself.
  struct Events {
    MsgEvent Msg;
  };
  // Static because the hook has no module pointer to call it on; all it needs comes in as
  // arguments.
  static void OnMessageReceived(Events& events, const std::string& message_type, const std::string& error_code,
                                const server_client::TrelkObjectPtr& data);

  // Must stay declared before mHook. Members are built in this order and the constructor copies
  // mEvents into the hook; they are destroyed in reverse, so the hook goes first.
  std::shared_ptr<Events> mEvents = std::make_shared<Events>();
  MessageHook mHook;
};

}  // namespace server_api
