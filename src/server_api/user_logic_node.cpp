/*
 * Reads a logic node from a TrelkObject map and writes it back, handing the nested variable list
 * to the record helpers.
 */
#include "server_api/user_logic_node.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

UserLogicNode::UserLogicNode(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  completion = record::ReadInt(d, "completion");
  vars = record::ReadList<UserLogicVar>(d, "vars");
}

TrelkObject UserLogicNode::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(3);
  o.Set("id", id);
  o.Set("completion", completion);
  // The optional is passed whole, so WriteList can tell an absent list from an empty one.
  o.Set("vars", record::WriteList(vars));
  return o;
}

}  // namespace server_api
