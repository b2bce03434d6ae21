#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server_api/trelk_api_base.h"
#include "server_api/user_logic_tree.h"
#include "server_client/trelk_event.h"

namespace server_api {

// The player's logic trees: read them, increment a counter, fail or confirm
// a tree, and the pushes "logic.exitNode", "logic.progress" and
// "logic.exitReady". The client library's mirror reads the same messages.
class TrelkApiModuleLogic : public TrelkApiBase {
 public:
  using GetCallback = std::function<void(const std::string& errorCode, const std::vector<UserLogicTree>& logic)>;
  // The one callback of the API that takes the name before the error code.
  using IncVarCallback = std::function<void(const std::string& name, const std::string& errorCode)>;
  using FailCallback = std::function<void(const std::string& errorCode)>;
  using ConfirmCallback = FailCallback;

  // results: the push's list as it came, or none when it has no "results".
  using ExitNodeEvent =
      server_client::TrelkEvent<std::int32_t, std::int32_t, const std::string&, const server_client::TrelkListPtr&>;
  using ProgressEvent = server_client::TrelkEvent<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
  using ExitReadyEvent = server_client::TrelkEvent<std::int32_t, std::int32_t>;
  using ExitNodeHandler = ExitNodeEvent::Handler;    // id, treeID, name, results
  using ProgressHandler = ProgressEvent::Handler;    // id, treeID, oldValue, value, maxValue
  using ExitReadyHandler = ExitReadyEvent::Handler;  // id, treeID

  TrelkApiModuleLogic();

  ExitNodeEvent& ExitNode() { return mEvents->ExitNode; }
  ProgressEvent& Progress() { return mEvents->Progress; }
  ExitReadyEvent& ExitReady() { return mEvents->ExitReady; }

  bool Get(bool noDump, GetCallback callback = {});
  // treeID and amount are sent only when not 0.
  bool IncVar(const std::string& name, std::int32_t treeID = 0, std::int32_t amount = 0,
              IncVarCallback callback = {});
  bool Fail(std::int32_t treeID, FailCallback callback = {});
  bool Confirm(std::int32_t treeID, ConfirmCallback callback = {});

 private:
  struct Events {
    ExitNodeEvent ExitNode;
    ProgressEvent Progress;
    ExitReadyEvent ExitReady;
  };
  static void OnMessageReceived(Events& events, const std::string& message_type,
                                const server_client::TrelkObjectPtr& data);

  std::shared_ptr<Events> mEvents = std::make_shared<Events>();
  MessageHook mHook;
};

}  // namespace server_api
