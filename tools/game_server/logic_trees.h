#pragma once

// The players' logic trees: which node each tree is at, its counters and
// timers, and what happens when a node is left. Timers settle on read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "account_store.h"
#include "design_tables.h"
#include "server_client/trelk_object.h"

namespace game_server {

// A node left, as "logic.exitNode" reports it.
struct LogicExit {
  std::int32_t nodeID = 0, treeID = 0;
  std::string name;
  server_client::TrelkListPtr results;
};

class LogicTrees {
 public:
  LogicTrees(const DesignTables& tables, AccountStore& store) : tables_(tables), store_(store) {}

  // The "logic" list of "logic.get", after entering newly open trees and
  // settling run-out timers.
  server_client::TrelkListPtr Report(std::int64_t account, std::int64_t now, std::vector<LogicExit>& exits);
  // Adds `amount` to the counters named `name` (in one tree when `tree` is
  // set); nodes whose checks are then met are left.
  void IncVar(std::int64_t account, const std::string& name, std::optional<std::int32_t> tree, std::int64_t amount,
              std::int64_t now, std::vector<LogicExit>& exits);
  // The client-driven outcomes; false when the node does not allow them.
  bool Fail(std::int64_t account, std::int32_t tree, std::int64_t now, std::vector<LogicExit>& exits);
  bool Confirm(std::int64_t account, std::int32_t tree, std::int64_t now, std::vector<LogicExit>& exits);

 private:
  std::vector<LogicState> Settled(std::int64_t account, std::int64_t now, std::vector<LogicExit>& exits);
  bool RequiresHold(std::int64_t account, const LogicNodeDef& node);
  void Leave(std::int64_t account, const LogicTreeDef& tree, LogicState& state, bool failed, std::int64_t at,
             std::vector<LogicExit>& exits);
  const LogicTreeDef* Tree(std::int32_t id) const;

  const DesignTables& tables_;
  AccountStore& store_;
};

}  // namespace game_server
