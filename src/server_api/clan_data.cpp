/*
 * Reads a clan's name from a map and writes it back; a null map leaves the name empty.
 */
#include "server_api/clan_data.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

ClanData::ClanData(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  name = record::ReadString(d, "name");
}

TrelkObject ClanData::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(1);
  o.Set("name", name);
  return o;
}

}  // namespace server_api
