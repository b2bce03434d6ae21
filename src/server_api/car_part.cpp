/*
 * Maps one car part to and from four integer keys. CarItem reads its "parts" list as this type, so
 * a key changed here also changes the entries nested in a car record.
 */
#include "server_api/car_part.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

CarPart::CarPart(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  slotID = record::ReadInt(d, "slotID");
  itemID = record::ReadInt(d, "itemID");
  materialState = record::ReadInt(d, "materialState");
  materialTimeLeft = record::ReadInt(d, "materialTimeLeft");
}

TrelkObject CarPart::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(4);
  o.Set("slotID", slotID);
  o.Set("itemID", itemID);
  o.Set("materialState", materialState);
  o.Set("materialTimeLeft", materialTimeLeft);
  return o;
}

}  // namespace server_api
