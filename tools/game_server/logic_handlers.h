#pragma once

// The logic trees ("logic.get", "logic.incVar", "logic.fail",
// "logic.confirm"); a node's exit is pushed after the reply.

#include <cstdint>
#include <string>
#include <vector>

#include "account_store.h"
#include "logic_trees.h"
#include "request.h"

namespace game_server {

class LogicHandlers {
 public:
  LogicHandlers(LogicTrees& trees, AccountStore& store);
  void Register(Dispatch& dispatch);

 private:
  std::string LogicGet(Request& r);
  std::string LogicIncVar(Request& r);
  std::string LogicFailOrConfirm(Request& r);
  void AppendExits(std::int64_t account, const std::vector<LogicExit>& exits, Effects& fx);

  LogicTrees& logic_;
  AccountStore& store_;
};

}  // namespace game_server
