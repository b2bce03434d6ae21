/*
 * Joins one node of a server answer to its description in the Logic table. The constructor finds
 * the node by id, starts its timer from the table's checks, then pairs each server variable with a
 * table entry. It and CopyVars both set the timer through RefreshTimerVar, so the later value
 * wins.
 */
#include "server_client/trelk_logic_node.h"

#include <stdexcept>

#include "server_client/debug_logger.h"

namespace server_client {

TrelkLogicNode::TrelkLogicNode(const TrelkObject& data, const TrelkTable<TrelkTableLogicItem>& logic_table) {
  id = data.SafeGetValue<std::int32_t>("id", 0);
  for (const auto& [tree_id, item] : logic_table.Items()) {
    for (const TrelkTableLogicNode& candidate : item->nodes) {
      if (candidate.id == id) {
        tree = item;
        // Points into the tree's own node list; holding tree keeps it valid.
        node = &candidate;
        break;
      }
    }
    if (node) break;
  }
  if (!node) {
    DebugLogger::LogError("[TrelkLogicNode] Table node not found. id = " + std::to_string(id));
    return;
  }
  // A timed node starts with its full duration until the server says more.
  for (const auto& check : node->checks) RefreshTimerVar(check.type, check.value);

  TrelkListPtr list = data["vars"].AsList();
  // vars stays null here, and CopyVars takes that as nothing to copy.
  if (!list) return;
  vars = std::make_shared<TrelkLogicNodeVarList>();
  for (const TrelkValue& element : *list) {
    TrelkObjectPtr entry = element.AsObject();
    if (!entry) throw std::runtime_error("[TrelkLogicNode] a var of node " + std::to_string(id) + " is not a map");
    const std::string name = entry->SafeGetValue<std::string>("name", "");
    const std::int32_t value = entry->SafeGetValue<std::int32_t>("value", 0);
    const std::int32_t max_value = entry->SafeGetValue<std::int32_t>("maxValue", 0);
    bool matched = false;
    // Variables match by name first, then checks by type; an entry that fits neither is dropped.
    // If a "timer" check says 60 and the server sends 12, timeleft goes from 60 to 12.
    for (const auto& raw : node->vars) {
      if (raw.name == name) {
        vars->push_back({TrelkTableLogicNodeVar::FromRaw(raw), value, max_value});
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const std::string type = entry->SafeGetValue<std::string>("type", "");
    if (type.empty()) continue;
    for (const auto& check : node->checks) {
      if (check.type == type) {
        vars->push_back({TrelkTableLogicNodeVar::FromRaw(check), value, max_value});
        // The server's remaining seconds replace the full duration.
        RefreshTimerVar(type, value);
        break;
      }
    }
  }
}

bool TrelkLogicNode::RefreshTimerVar(std::string_view var_type, std::int32_t var_value) {
  // Other types leave the timer as it was.
  if (var_type != "timer" && var_type != "timeout") return false;
  isTimeout = var_type == "timeout";
  timeleft = var_value;
  return true;
}

void TrelkLogicNode::CopyVars(const TrelkLogicNode& src_node) {
  if (!src_node.vars) return;
  // Both nodes now share one list, so a change made through either shows in both.
  vars = src_node.vars;
  for (const TrelkLogicNodeVar& v : *vars)
    if (v.var) RefreshTimerVar(v.var->type, v.value);
}

}  // namespace server_client
