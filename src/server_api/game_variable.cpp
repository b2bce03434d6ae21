/*
 * Converts a key and value pair to and from its map. val stays a generic TrelkValue, so code using
 * it must check its type.
 */
#include "server_api/game_variable.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

GameVariable::GameVariable(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  key = record::ReadString(d, "key");
  val = record::ReadValue(d, "val");
}

TrelkObject GameVariable::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(2);
  o.Set("key", key);
  o.Set("val", val);
  return o;
}

}  // namespace server_api
