/*
 * Converts a search criterion to and from its map. value stays a TrelkValue instead of becoming a
 * fixed type, so the code here does not tie a criterion to one kind of operand.
 */
#include "server_api/clan_search_field.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

ClanSearchField::ClanSearchField(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  name = record::ReadString(d, "name");
  oper = record::ReadString(d, "oper");
  value = record::ReadValue(d, "value");
}

TrelkObject ClanSearchField::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(3);
  o.Set("name", name);
  o.Set("oper", oper);
  o.Set("value", value);
  return o;
}

}  // namespace server_api
