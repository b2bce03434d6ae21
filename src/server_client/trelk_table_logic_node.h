#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server_client/trelk_table_logic_raw_node_check.h"
#include "server_client/trelk_table_logic_raw_node_require.h"
#include "server_client/trelk_table_logic_raw_node_result.h"
#include "server_client/trelk_table_logic_raw_node_var.h"

namespace server_client {

// One node of a logic tree. The four lists are always present, empty when the
// file has none.
struct TrelkTableLogicNode {
  std::int32_t id = 0;
  std::string name;
  std::string stringID;
  std::string note;
  bool hasConfirm = false;
  bool canClientFail = false;
  bool sendProgress = false;
  std::vector<TrelkTableLogicRawNodeRequire> requires_;  // key "requires"
  std::vector<TrelkTableLogicRawNodeVar> vars;
  std::vector<TrelkTableLogicRawNodeCheck> checks;
  std::vector<TrelkTableLogicRawNodeResult> results;
};

}  // namespace server_client
