/*
 * Translates a chest slot between a keyed map and fields. isOpen and timeLeft are read
 * independently, so nothing here makes an open chest have a timeLeft of 0.
 */
#include "server_api/chest_item.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

ChestItem::ChestItem(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  itemID = record::ReadInt(d, "itemID");
  isOpen = record::ReadBool(d, "isOpen");
  timeLeft = record::ReadInt(d, "timeLeft");
}

TrelkObject ChestItem::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(4);
  o.Set("id", id);
  o.Set("itemID", itemID);
  o.Set("isOpen", isOpen);
  o.Set("timeLeft", timeLeft);
  return o;
}

}  // namespace server_api
