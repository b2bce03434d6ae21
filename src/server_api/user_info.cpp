/*
 * Converts between a TrelkObject map and a record with a single integer, using the key "id" in
 * both directions.
 */
#include "server_api/user_info.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

UserInfo::UserInfo(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
}

TrelkObject UserInfo::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(1);
  o.Set("id", id);
  return o;
}

}  // namespace server_api
