/*
 * Reads and writes the state of an unlocked chest. It uses the same keys as ChestItem except
 * "itemID", which is neither read nor written here.
 */
#include "server_api/chest_unlock_item.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

ChestUnlockItem::ChestUnlockItem(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  isOpen = record::ReadBool(d, "isOpen");
  timeLeft = record::ReadInt(d, "timeLeft");
}

TrelkObject ChestUnlockItem::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(3);
  o.Set("id", id);
  o.Set("isOpen", isOpen);
  o.Set("timeLeft", timeLeft);
  return o;
}

}  // namespace server_api
