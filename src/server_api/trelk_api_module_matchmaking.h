#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server_api/trelk_api_base.h"
#include "server_client/trelk_event.h"

namespace server_api {

// The server's race matchmaking: join and leave the search, and the push
// "matchmaking.start" when a race was matched.
class TrelkApiModuleMatchmaking : public TrelkApiBase {
 public:
  using AddCallback = std::function<void(const std::string& errorCode)>;
  using RemoveCallback = AddCallback;

  // users: the push's list as it came, or none when it has no "users".
  using StartEvent = server_client::TrelkEvent<const std::string&, std::int32_t, const server_client::TrelkListPtr&>;
  using StartHandler = StartEvent::Handler;  // errorCode, roomID, users

  TrelkApiModuleMatchmaking();

  StartEvent& Start() { return mEvents->Start; }

  bool Add(const std::string& typeID, std::int32_t carID, std::int32_t trackID, std::int32_t maxTime,
           AddCallback callback = {});
  bool Remove(RemoveCallback callback = {});

 private:
  struct Events {
    StartEvent Start;
  };
  static void OnMessageReceived(Events& events, const std::string& message_type, const std::string& error_code,
                                const server_client::TrelkObjectPtr& data);

  std::shared_ptr<Events> mEvents = std::make_shared<Events>();
  MessageHook mHook;
};

}  // namespace server_api
