/*
 * Maps a logic result to and from a TrelkObject with the same eight keys each way; "custom" passes
 * through as a raw TrelkValue while the other fields have fixed types.
 */
#include "server_api/user_logic_result.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

UserLogicResult::UserLogicResult(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  name = record::ReadString(d, "name");
  type = record::ReadString(d, "type");
  stringID = record::ReadString(d, "stringID");
  custom = record::ReadValue(d, "custom");
  nodeID = record::ReadInt(d, "nodeID");
  onFail = record::ReadBool(d, "onFail");
  itemID = record::ReadInt(d, "itemID");
  value = record::ReadInt(d, "value");
}

TrelkObject UserLogicResult::ConvertToTrelkObject() const {
  TrelkObject o;
  // Matches the eight Set calls below, so a new field changes this count too.
  o.Reserve(8);
  o.Set("name", name);
  o.Set("type", type);
  o.Set("stringID", stringID);
  o.Set("custom", custom);
  o.Set("nodeID", nodeID);
  o.Set("onFail", onFail);
  o.Set("itemID", itemID);
  o.Set("value", value);
  return o;
}

}  // namespace server_api
