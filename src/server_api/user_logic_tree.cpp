/*
 * Reads and writes a logic tree as an id plus a nested map for its node.
 */
#include "server_api/user_logic_tree.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

UserLogicTree::UserLogicTree(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  node = record::ReadRecord<UserLogicNode>(d, "node");
}

TrelkObject UserLogicTree::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(2);
  o.Set("id", id);
  // The node's own converter builds the inner map, even when the node holds only defaults.
  o.Set("node", node.ConvertToTrelkObject());
  return o;
}

}  // namespace server_api
