/*
 * Maps a logic variable to and from a TrelkObject, with the same five keys in both directions.
 */
#include "server_api/user_logic_var.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

UserLogicVar::UserLogicVar(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  type = record::ReadString(d, "type");
  name = record::ReadString(d, "name");
  value = record::ReadInt(d, "value");
  maxValue = record::ReadInt(d, "maxValue");
  // Read as a float, unlike the two integers above, so a fractional condition value can be held.
  condValue = record::ReadFloat(d, "condValue");
}

TrelkObject UserLogicVar::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(5);
  o.Set("type", type);
  o.Set("name", name);
  o.Set("value", value);
  o.Set("maxValue", maxValue);
  o.Set("condValue", condValue);
  return o;
}

}  // namespace server_api
