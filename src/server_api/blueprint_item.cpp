/*
 * Reads a blueprint record from a keyed map and writes it back. id and itemID are separate keys,
 * and the two directions must agree on them for a round trip.
 */
#include "server_api/blueprint_item.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

BlueprintItem::BlueprintItem(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  itemID = record::ReadInt(d, "itemID");
  amount = record::ReadInt(d, "amount");
}

TrelkObject BlueprintItem::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(3);
  o.Set("id", id);
  o.Set("itemID", itemID);
  o.Set("amount", amount);
  return o;
}

}  // namespace server_api
