/*
 * Reads one badge from a TrelkObject and writes it back under the same six keys. A new field needs
 * a line in both the constructor and ConvertToTrelkObject, or it is lost in one direction.
 */
#include "server_api/user_badge.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

UserBadge::UserBadge(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  stringID = record::ReadString(d, "stringID");
  level = record::ReadInt(d, "level");
  count = record::ReadInt(d, "count");
  total = record::ReadInt(d, "total");
  condValue = record::ReadFloat(d, "condValue");
}

TrelkObject UserBadge::ConvertToTrelkObject() const {
  TrelkObject o;
  // Matches the six Set calls below.
  o.Reserve(6);
  o.Set("id", id);
  o.Set("stringID", stringID);
  o.Set("level", level);
  o.Set("count", count);
  o.Set("total", total);
  o.Set("condValue", condValue);
  return o;
}

}  // namespace server_api
