/*
 * Moves a car record between its map form and typed fields, with the parts nested as a list of
 * CarPart records. The visual figures are read as integers and the physics ones as floats, so the
 * two sets need different readers.
 */
#include "server_api/car_item.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

CarItem::CarItem(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  itemID = record::ReadInt(d, "itemID");
  grade = record::ReadInt(d, "grade");
  rating = record::ReadInt(d, "rating");
  visualAccel = record::ReadInt(d, "visualAccel");
  visualSpeed = record::ReadInt(d, "visualSpeed");
  visualHandling = record::ReadInt(d, "visualHandling");
  physicsAccel = record::ReadFloat(d, "physicsAccel");
  physicsSpeed = record::ReadFloat(d, "physicsSpeed");
  physicsHandling = record::ReadFloat(d, "physicsHandling");
  upgradeTimeLeft = record::ReadInt(d, "upgradeTimeLeft");
  parts = record::ReadList<CarPart>(d, "parts");
}

TrelkObject CarItem::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(12);
  o.Set("id", id);
  o.Set("itemID", itemID);
  o.Set("grade", grade);
  o.Set("rating", rating);
  o.Set("visualAccel", visualAccel);
  o.Set("visualSpeed", visualSpeed);
  o.Set("visualHandling", visualHandling);
  o.Set("physicsAccel", physicsAccel);
  o.Set("physicsSpeed", physicsSpeed);
  o.Set("physicsHandling", physicsHandling);
  o.Set("upgradeTimeLeft", upgradeTimeLeft);
  // The optional is passed whole, not dereferenced, because a car built from null holds no list.
  o.Set("parts", record::WriteList(parts));
  return o;
}

}  // namespace server_api
