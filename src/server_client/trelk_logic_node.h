#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "server_client/trelk_logic_node_var.h"
#include "server_client/trelk_object.h"
#include "server_client/trelk_table.h"
#include "server_client/trelk_table_logic_item.h"

namespace server_client {

using TrelkLogicNodeVarList = std::vector<TrelkLogicNodeVar>;

// The player's current node in one logic tree, as a "logic.get" answer
// reports it, joined to its description in the Logic table.
class TrelkLogicNode {
 public:
  // Reads the node map of one answer entry. A "vars" element that is not a
  // map throws (the whole answer is refused). A node the table lacks is
  // logged and kept without description and variables.
  TrelkLogicNode(const TrelkObject& data, const TrelkTable<TrelkTableLogicItem>& logic_table);

  std::int32_t id = 0;
  // The tree that holds the node, and the node's description in it.
  std::shared_ptr<const TrelkTableLogicItem> tree;
  const TrelkTableLogicNode* node = nullptr;
  // None when the answer carried no list.
  std::shared_ptr<TrelkLogicNodeVarList> vars;
  // Seconds left; -1 when the node has no timer.
  std::int32_t timeleft = -1;
  // The timer is a "timeout" check.
  bool isTimeout = false;

  // For "timer" and "timeout": takes the value as the seconds left.
  bool RefreshTimerVar(std::string_view var_type, std::int32_t var_value);
  // Takes the source's variables (the same list) and their timer values.
  void CopyVars(const TrelkLogicNode& src_node);
};

}  // namespace server_client
