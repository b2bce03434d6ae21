/*
 * Maps the columns of each table's JSON rows onto the members of its row type, one ReadRow
 * overload per type. The JSON wrapper creates a default row, fills `id`, and then calls the
 * overload that matches the row type. Each column is read on its own, so a missing or null one
 * leaves its member as it was. A value of the wrong type throws out of ReadRow and ends the read
 * of the whole table, not just of that row.
 */
#include "server_api/trelk_table_rows.h"

namespace server_api {

namespace {

// Fills the nested object of an item row. A missing or null object leaves `out` as it is, while an
// empty one, {}, still sets it, with all five values 0.
void ReadAttrs(const table_json::Json& json, std::string_view key, std::optional<TrelkTableItemsAttrs>& out) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return;
  table_json::RequireObject(*it, "\"attrs\"");
  // Filled aside and stored only at the end, so a bad value inside the object throws before `out`
  // is touched.
  TrelkTableItemsAttrs attrs;
  table_json::Read(*it, "bundleID", attrs.bundleID);
  table_json::Read(*it, "effectID", attrs.effectID);
  table_json::Read(*it, "hardPrice", attrs.hardPrice);
  table_json::Read(*it, "maxAmount", attrs.maxAmount);
  table_json::Read(*it, "softPrice", attrs.softPrice);
  out = attrs;
}

}  // namespace

// The keys are looked up by exact name, so the order of these calls need not follow the file; it
// only decides which column is reported first when several are bad.
void ReadRow(const table_json::Json& json, TrelkTableExperienceItem& row) {
  table_json::Read(json, "value", row.value);
  table_json::Read(json, "chestLevelID", row.chestLevelID);
  table_json::Read(json, "chestAdID", row.chestAdID);
  table_json::Read(json, "chestShop1ID", row.chestShop1ID);
  table_json::Read(json, "chestShop2ID", row.chestShop2ID);
  table_json::Read(json, "chestShop3ID", row.chestShop3ID);
  table_json::Read(json, "chestShop4ID", row.chestShop4ID);
  table_json::Read(json, "chestShop5ID", row.chestShop5ID);
  table_json::Read(json, "rewardType", row.rewardType);
  table_json::Read(json, "reward1ID", row.reward1ID);
  table_json::Read(json, "reward2ID", row.reward2ID);
  table_json::Read(json, "chestShop6ID", row.chestShop6ID);
  table_json::Read(json, "chestRace1ID", row.chestRace1ID);
  table_json::Read(json, "chestRace2ID", row.chestRace2ID);
  table_json::Read(json, "chestRace3ID", row.chestRace3ID);
  table_json::Read(json, "chestRace4ID", row.chestRace4ID);
  table_json::Read(json, "chestRace5ID", row.chestRace5ID);
  table_json::Read(json, "chestRace6ID", row.chestRace6ID);
}

// The member's type picks the Read overload and with it the JSON type that is accepted. The member
// must be exactly an int32, a float or a string, because the readers take it by reference;
// changing its type changes which files load.
void ReadRow(const table_json::Json& json, TrelkTableTracksItem& row) {
  table_json::Read(json, "name", row.name);
  table_json::Read(json, "stringID", row.stringID);
  table_json::Read(json, "groupID", row.groupID);
  table_json::Read(json, "softMoneyMin", row.softMoneyMin);
  table_json::Read(json, "softMoneyMax", row.softMoneyMax);
  table_json::Read(json, "minCarPoints", row.minCarPoints);
  table_json::Read(json, "maxCarPoints", row.maxCarPoints);
  table_json::Read(json, "locked", row.locked);
  table_json::Read(json, "xpPlace1", row.xpPlace1);
  table_json::Read(json, "xpPlace2", row.xpPlace2);
  table_json::Read(json, "xpPlace3", row.xpPlace3);
  table_json::Read(json, "xpPlace4", row.xpPlace4);
  table_json::Read(json, "minPlayerLevel", row.minPlayerLevel);
  table_json::Read(json, "maxPlayerLevel", row.maxPlayerLevel);
  table_json::Read(json, "maxScore", row.maxScore);
  table_json::Read(json, "carSpeedMax", row.carSpeedMax);
  table_json::Read(json, "carTurnAngle", row.carTurnAngle);
  table_json::Read(json, "botsSpeedMax", row.botsSpeedMax);
}

// The object is kept whole, with its nested values unchecked; only a value that is not an object,
// such as a text or an array, is refused here.
void ReadRow(const table_json::Json& json, TrelkTableTracksDescItem& row) {
  table_json::ReadMap(json, "description", row.description);
}

void ReadRow(const table_json::Json& json, TrelkTableCarsItem& row) {
  table_json::Read(json, "name", row.name);
  table_json::Read(json, "stringID", row.stringID);
  table_json::Read(json, "color", row.color);
  table_json::Read(json, "sortID", row.sortID);
  table_json::Read(json, "groupID", row.groupID);
}

// Nothing checks the numbered entries against each other. A row with item3ID but no item3count
// loads with the ID set and the count 0, and a minimum above its maximum loads as well.
void ReadRow(const table_json::Json& json, TrelkTableChestsItem& row) {
  table_json::Read(json, "stringID", row.stringID);
  table_json::Read(json, "imageID", row.imageID);
  table_json::Read(json, "nameID", row.nameID);
  table_json::Read(json, "grade", row.grade);
  table_json::Read(json, "unlockTime", row.unlockTime);
  table_json::Read(json, "hardMoneyMin", row.hardMoneyMin);
  table_json::Read(json, "hardMoneyMax", row.hardMoneyMax);
  table_json::Read(json, "softMoneyMin", row.softMoneyMin);
  table_json::Read(json, "softMoneyMax", row.softMoneyMax);
  // Every numbered key is spelled out, so an item11ID in the file would be ignored until a member
  // and a line for it are added.
  table_json::Read(json, "item1ID", row.item1ID);
  table_json::Read(json, "item2ID", row.item2ID);
  table_json::Read(json, "item3ID", row.item3ID);
  table_json::Read(json, "item4ID", row.item4ID);
  table_json::Read(json, "item5ID", row.item5ID);
  table_json::Read(json, "item6ID", row.item6ID);
  table_json::Read(json, "item7ID", row.item7ID);
  table_json::Read(json, "item8ID", row.item8ID);
  table_json::Read(json, "item9ID", row.item9ID);
  table_json::Read(json, "item10ID", row.item10ID);
  table_json::Read(json, "item1count", row.item1count);
  table_json::Read(json, "item2count", row.item2count);
  table_json::Read(json, "item3count", row.item3count);
  table_json::Read(json, "item4count", row.item4count);
  table_json::Read(json, "item5count", row.item5count);
  table_json::Read(json, "item6count", row.item6count);
  table_json::Read(json, "item7count", row.item7count);
  table_json::Read(json, "item8count", row.item8count);
  table_json::Read(json, "item9count", row.item9count);
  table_json::Read(json, "item10count", row.item10count);
  table_json::Read(json, "item1prob", row.item1prob);
  table_json::Read(json, "item2prob", row.item2prob);
  table_json::Read(json, "item3prob", row.item3prob);
  table_json::Read(json, "item4prob", row.item4prob);
  table_json::Read(json, "item5prob", row.item5prob);
  table_json::Read(json, "item6prob", row.item6prob);
  table_json::Read(json, "item7prob", row.item7prob);
  table_json::Read(json, "item8prob", row.item8prob);
  table_json::Read(json, "item9prob", row.item9prob);
  table_json::Read(json, "item10prob", row.item10prob);
  table_json::Read(json, "buyPrice", row.buyPrice);
}

// A whole number may be written as 3 or 3.0 in the int32 columns, but 2.5 there fails the read;
// the three physics columns take all of these.
void ReadRow(const table_json::Json& json, TrelkTableCarsGradesItem& row) {
  table_json::Read(json, "carID", row.carID);
  table_json::Read(json, "grade", row.grade);
  table_json::Read(json, "count", row.count);
  table_json::Read(json, "price", row.price);
  table_json::Read(json, "time", row.time);
  table_json::Read(json, "physicsSpeed", row.physicsSpeed);
  table_json::Read(json, "physicsAccel", row.physicsAccel);
  table_json::Read(json, "physicsHandling", row.physicsHandling);
  table_json::Read(json, "visualAccel", row.visualAccel);
  table_json::Read(json, "visualHandling", row.visualHandling);
  table_json::Read(json, "visualSpeed", row.visualSpeed);
}

// `imageID` is a text here but an int32 in the chest rows, so a value copied from one table to the
// other fails to load.
void ReadRow(const table_json::Json& json, TrelkTableMaterialsItem& row) {
  table_json::Read(json, "stringID", row.stringID);
  table_json::Read(json, "grade", row.grade);
  table_json::Read(json, "imageID", row.imageID);
}

void ReadRow(const table_json::Json& json, TrelkTableMaterialGradeDirectorItem& row) {
  table_json::Read(json, "level", row.level);
  table_json::Read(json, "carID", row.carID);
  table_json::Read(json, "weight", row.weight);
}

// Reads the same three keys as the overload above; the two stay apart because each row type needs
// its own ReadRow to be found by the wrapper.
void ReadRow(const table_json::Json& json, TrelkTableSmartBlueprintDirectorItem& row) {
  table_json::Read(json, "level", row.level);
  table_json::Read(json, "carID", row.carID);
  table_json::Read(json, "weight", row.weight);
}

// `slotID` is a number here and a text in the item rows. `materialBonus` and `materialPhysics` go
// through the float reader, which refuses values beyond a float's range.
void ReadRow(const table_json::Json& json, TrelkTablePartsItem& row) {
  table_json::Read(json, "carID", row.carID);
  table_json::Read(json, "grade", row.grade);
  table_json::Read(json, "stringID", row.stringID);
  table_json::Read(json, "slotID", row.slotID);
  table_json::Read(json, "attributeID", row.attributeID);
  table_json::Read(json, "materialID", row.materialID);
  table_json::Read(json, "materialPrice", row.materialPrice);
  table_json::Read(json, "materialBonus", row.materialBonus);
  table_json::Read(json, "materialPhysics", row.materialPhysics);
  table_json::Read(json, "materialCount", row.materialCount);
  table_json::Read(json, "materialTime", row.materialTime);
}

// The two amounts are independent: a row with only hardMoney loads with softMoney 0.
void ReadRow(const table_json::Json& json, TrelkTableCurrencyConvertItem& row) {
  table_json::Read(json, "hardMoney", row.hardMoney);
  table_json::Read(json, "softMoney", row.softMoney);
}

// Prices and limits are taken only from inside "attrs"; a "hardPrice" placed directly in the row
// is ignored and hardPrice() stays 0.
void ReadRow(const table_json::Json& json, TrelkTableItemsItem& row) {
  ReadAttrs(json, "attrs", row.attrs);
  table_json::Read(json, "name", row.name);
  table_json::Read(json, "note", row.note);
  table_json::Read(json, "type", row.type);
  table_json::Read(json, "typeID", row.typeID);
  table_json::Read(json, "stringID", row.stringID);
  table_json::Read(json, "slotID", row.slotID);
  table_json::Read(json, "groupID", row.groupID);
}

}  // namespace server_api
