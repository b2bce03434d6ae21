#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server_client/trelk_table_item.h"
#include "server_client/trelk_table_logic_node.h"

namespace server_client {

// One logic tree of the "Logic" table; `id` is the tree id.
struct TrelkTableLogicItem final : TrelkTableItem {
  std::string name;
  std::string stringID;
  std::int32_t entryNodeID = 0;
  std::int32_t parentID = 0;
  std::vector<std::string> tags;
  std::vector<TrelkTableLogicNode> nodes;
};

}  // namespace server_client
