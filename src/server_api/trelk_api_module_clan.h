#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server_api/clan_chat_message.h"
#include "server_api/clan_data.h"
#include "server_api/clan_info.h"
#include "server_api/clan_search_field.h"
#include "server_api/trelk_api_base.h"
#include "server_api/user_info.h"
#include "server_client/trelk_event.h"

namespace server_api {

// The clan service: log in, read and post clan chat lines, read the
// player's clan, one clan and search results, and the push "clan.msg".
// Some replies carry their records as JSON texts, parsed strictly; a text
// that is missing, not text or not a JSON object refuses the reply.
class TrelkApiModuleClan : public TrelkApiBase {
 public:
  using LoginCallback = std::function<void(const std::string& errorCode)>;
  using LastCallback = std::function<void(const std::string& errorCode, const std::vector<ClanChatMessage>& list)>;
  using SayCallback = LoginCallback;
  using GetCallback =
      std::function<void(const std::string& errorCode, const ClanData& data, const std::vector<UserInfo>& info)>;
  using InfoCallback = std::function<void(const std::string& errorCode, const ClanInfo& info,
                                          const std::vector<UserInfo>& userInfos)>;
  using SearchCallback = std::function<void(const std::string& errorCode, const std::vector<ClanInfo>& results)>;

  using MsgEvent =
      server_client::TrelkEvent<const std::string&, bool, const std::string&, const std::string&, std::int32_t>;
  using MsgHandler = MsgEvent::Handler;  // errorCode, isSystem, info, line, ts

  TrelkApiModuleClan();

  MsgEvent& Msg() { return mEvents->Msg; }

  bool Login(LoginCallback callback = {});
  bool Last(LastCallback callback = {});
  bool Say(const std::string& line, SayCallback callback = {});
  bool Get(GetCallback callback = {});
  bool Info(std::int32_t id, InfoCallback callback = {});
  bool Search(const std::vector<ClanSearchField>& fields, SearchCallback callback = {});

 private:
  struct Events {
    MsgEvent Msg;
  };
  static void OnMessageReceived(Events& events, const std::string& message_type, const std::string& error_code,
                                const server_client::TrelkObjectPtr& data);

  std::shared_ptr<Events> mEvents = std::make_shared<Events>();
  MessageHook mHook;
};

}  // namespace server_api
