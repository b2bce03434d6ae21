/*
 * Checks that the project's table files, and small hand-written ones, map onto the typed row
 * structs. The file tests read JSON from data/tables/src, pass it through TrelkTableJsonWrapper
 * and index the rows by id, then compare row counts and sample cells. The others feed text
 * directly to FromJSON to fix the rules for defaults, missing lists, nested JSON and wrong types.
 * Counts and cells are written out here, so changing the table data can require changing this
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "server_api/trelk_table_rows.h"
#include "support/project_files.h"

namespace server_api {
namespace {

// A file that can't be opened records a failure and yields an empty string, since the helper
// returns a value and so can't use ASSERT.
std::string ReadProjectTable(const std::string& name) {
  const auto path = test_support::ProjectFile("data/tables/src/" + name + ".json");
  std::ifstream in(path, std::ios::binary);
  // Checks the stream's state, and names the full path if the open failed.
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rows of a project table keyed by id, as the loader would store them.
template <class Row>
std::map<std::int32_t, Row> LoadProjectTable(const std::string& name) {
  auto wrapper = TrelkTableJsonWrapper<Row>::FromJSON(ReadProjectTable(name));
  // Both levels can be null: the wrapper for a null document, the list when the key is absent.
  EXPECT_TRUE(wrapper && wrapper->GetList()) << name;
  std::map<std::int32_t, Row> rows;
  // EXPECT doesn't stop the function, so the condition is tested again before dereferencing. The
  // caller then gets an empty map and stops at its own size check.
  if (wrapper && wrapper->GetList()) {
    // A repeated id overwrites the earlier row. The map then has fewer entries than the file has
    // rows, which the size checks in the test below can reveal.
    for (auto& row : *wrapper->GetList()) rows[row.id] = row;
  }
  return rows;
}

TEST(TrelkTableRowsTest, EveryProjectTableMapsOntoItsRowType) {
  const auto experience = LoadProjectTable<TrelkTableExperienceItem>("Experience");
  // The size checks are ASSERTs so that the test stops there instead of going on to at(), which
  // throws for an absent id.
  ASSERT_EQ(experience.size(), 20u);
  EXPECT_EQ(experience.at(7).value, 1350);
  EXPECT_EQ(experience.at(7).rewardType, "carColor");
  EXPECT_EQ(experience.at(10).chestShop6ID, 4);
  EXPECT_EQ(experience.at(20).chestRace6ID, 4);
  EXPECT_EQ(experience.at(19).reward1ID, 16);

  const auto tracks = LoadProjectTable<TrelkTableTracksItem>("Tracks");
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks.at(3).name, "Night City");
  EXPECT_EQ(tracks.at(2).minPlayerLevel, 5);
  EXPECT_EQ(tracks.at(2).maxPlayerLevel, 20);
  EXPECT_EQ(tracks.at(3).xpPlace4, 30);
  EXPECT_FLOAT_EQ(tracks.at(3).botsSpeedMax, 1.4f);
  EXPECT_FLOAT_EQ(tracks.at(2).carTurnAngle, 0.95f);

  const auto tracksDesc = LoadProjectTable<TrelkTableTracksDescItem>("TracksDesc");
  ASSERT_EQ(tracksDesc.size(), 3u);
  // The description column stays raw JSON, so its shape is checked step by step before each lookup
  // relies on it.
  for (const auto& [id, row] : tracksDesc) {
    ASSERT_TRUE(row.description.is_object()) << id;
    const auto& variants = row.description.at("tracks");
    ASSERT_TRUE(variants.is_array() && !variants.empty()) << id;
    EXPECT_TRUE(variants[0].at("trackNodes").is_array()) << id;
  }

  const auto cars = LoadProjectTable<TrelkTableCarsItem>("Cars");
  ASSERT_EQ(cars.size(), 8u);
  EXPECT_EQ(cars.at(11).stringID, "Car Hatch");
  EXPECT_EQ(cars.at(13).sortID, 4);
  EXPECT_EQ(cars.at(18).color, 20);
  EXPECT_EQ(cars.at(16).groupID, 3);

  const auto chests = LoadProjectTable<TrelkTableChestsItem>("Chests");
  ASSERT_EQ(chests.size(), 4u);
  const auto& silver = chests.at(2);
  EXPECT_EQ(silver.nameID, "CHEST_SILVER");
  EXPECT_EQ(silver.imageID, 2);
  EXPECT_EQ(silver.unlockTime, 60);
  EXPECT_EQ(silver.hardMoneyMax, 5);
  EXPECT_EQ(silver.item6ID, "matGrade1");
  // An item column without a value reads as empty text.
  EXPECT_EQ(silver.item10ID, "");
  EXPECT_EQ(silver.item3count, 4);
  EXPECT_EQ(silver.item5prob, 25);
  EXPECT_EQ(silver.buyPrice, 30);

  const auto grades = LoadProjectTable<TrelkTableCarsGradesItem>("CarsGrades");
  ASSERT_EQ(grades.size(), 40u);
  EXPECT_EQ(grades.at(111).carID, 11);
  EXPECT_EQ(grades.at(111).visualSpeed, 50);
  EXPECT_FLOAT_EQ(grades.at(111).physicsHandling, 0.85f);
  EXPECT_EQ(grades.at(112).time, 300);

  const auto materials = LoadProjectTable<TrelkTableMaterialsItem>("Materials");
  ASSERT_EQ(materials.size(), 15u);
  EXPECT_EQ(materials.at(5).stringID, "mat_2_2");
  EXPECT_EQ(materials.at(5).imageID, "transmission");
  EXPECT_EQ(materials.at(15).grade, 5);

  const auto matDirector = LoadProjectTable<TrelkTableMaterialGradeDirectorItem>("MaterialGradeDirector");
  ASSERT_EQ(matDirector.size(), 10u);
  EXPECT_EQ(matDirector.at(8).carID, 16);
  EXPECT_EQ(matDirector.at(8).weight, 30);
  const auto bpDirector = LoadProjectTable<TrelkTableSmartBlueprintDirectorItem>("SmartBlueprintDirector");
  ASSERT_EQ(bpDirector.size(), 12u);
  EXPECT_EQ(bpDirector.at(12).level, 12);

  const auto parts = LoadProjectTable<TrelkTablePartsItem>("Parts");
  ASSERT_EQ(parts.size(), 120u);
  const auto& part = parts.at(1853);
  EXPECT_EQ(part.stringID, "part_2_5");
  EXPECT_EQ(part.slotID, 3);
  EXPECT_EQ(part.attributeID, "handling");
  EXPECT_EQ(part.materialID, 15);
  EXPECT_FLOAT_EQ(part.materialBonus, 6.5f);
  EXPECT_FLOAT_EQ(part.materialPhysics, 0.05f);
  EXPECT_EQ(part.materialTime, 2400);

  const auto convert = LoadProjectTable<TrelkTableCurrencyConvertItem>("CurrencyConvert");
  ASSERT_EQ(convert.size(), 3u);
  EXPECT_EQ(convert.at(2).hardMoney, 50);
  EXPECT_EQ(convert.at(2).softMoney, 5500);

  const auto items = LoadProjectTable<TrelkTableItemsItem>("Items");
  ASSERT_EQ(items.size(), 3u);
  // The prices and limits are read through accessor functions because they come from the optional
  // attrs object, not from columns of the row.
  EXPECT_EQ(items.at(1).hardPrice(), 5);
  EXPECT_EQ(items.at(1).softPrice(), 250);
  EXPECT_EQ(items.at(2).maxAmount(), 20);
  EXPECT_EQ(items.at(2).slotID, "tank");
  EXPECT_FALSE(items.at(3).attrs.has_value());
  // Without attrs the accessors can still be called, and together they add up to 0.
  EXPECT_EQ(items.at(3).bundleID() + items.at(3).effectID() + items.at(3).hardPrice() +
                items.at(3).maxAmount() + items.at(3).softPrice(),
            0);
}

TEST(TrelkTableRowsTest, MapsByExactKeyAndKeepsDefaults) {
  // The first row mixes a key in the wrong case, an unknown key with nested data and a null cell.
  // None of them fails the file: the first two are ignored and the null leaves the column at its
  // default.
  auto w = TrelkTableCarsItemsWrapper::FromJSON(R"({"list": [
      {"id": 5, "name": "A", "Name": "wrong case", "extra": {"x": [1, 2]}, "color": null},
      {"stringID": "Car X"}
    ], "other": 1})");
  ASSERT_TRUE(w && w->GetList());
  const auto& rows = *w->GetList();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, 5);
  EXPECT_EQ(rows[0].name, "A");
  EXPECT_EQ(rows[0].color, 0);
  // A column missing from the row ends up like the null one above, at its default.
  EXPECT_EQ(rows[0].stringID, "");
  EXPECT_EQ(rows[1].id, 0);  // a row without "id" goes under 0
  EXPECT_EQ(rows[1].stringID, "Car X");
  EXPECT_EQ(rows[1].name, "");

  // Integers written as whole doubles still count as integers.
  auto g = TrelkTableCarsGradesItemsWrapper::FromJSON(R"({"list": [{"id": 3.0, "grade": 2, "physicsSpeed": 1}]})");
  ASSERT_TRUE(g && g->GetList());
  EXPECT_EQ((*g->GetList())[0].id, 3);
  // The reverse also holds: a float column accepts a number written as an integer.
  EXPECT_FLOAT_EQ((*g->GetList())[0].physicsSpeed, 1.0f);
}

TEST(TrelkTableRowsTest, ListShapes) {
  // Three outcomes to keep apart: an empty array gives a list with no rows, a missing key gives a
  // wrapper whose list is null, and a null document gives no wrapper at all. Code that reads rows
  // must therefore test the wrapper first and the list second.
  auto empty = TrelkTableChestsItemsWrapper::FromJSON(R"({"list": []})");
  ASSERT_TRUE(empty && empty->GetList());
  EXPECT_TRUE(empty->GetList()->empty());

  auto noList = TrelkTableChestsItemsWrapper::FromJSON(R"({})");
  ASSERT_TRUE(noList);
  EXPECT_EQ(noList->GetList(), nullptr);

  EXPECT_EQ(TrelkTableChestsItemsWrapper::FromJSON("null"), nullptr);
}

TEST(TrelkTableRowsTest, NestedMapsAreKeptWhole) {
  const char* text = R"({"list": [{"id": 1, "description": {"tracks": [{"trackNodes": [{"width": [3], "mods": ["Common"],
      "expData": {"state": false}, "barriers": 0}]}], "z": {"deep": {"deeper": [1, 2.5, "x", null, true]}}}}]})";
  auto w = TrelkTableTracksDescItemsWrapper::FromJSON(text);
  ASSERT_TRUE(w && w->GetList());
  const auto& d = (*w->GetList())[0].description;
  EXPECT_EQ(d.at("tracks")[0].at("trackNodes")[0].at("width")[0], 3);
  // The null inside the array counts as an element and is not dropped.
  EXPECT_EQ(d.at("z").at("deep").at("deeper").size(), 5u);
  // Written back, the map keeps its key order and content.
  EXPECT_EQ(table_json::Json::parse(d.dump()), d);
  // Position 2 follows the opening brace and quote, so tracks is the first key written.
  EXPECT_EQ(d.dump().find("tracks"), 2u);

  auto none = TrelkTableTracksDescItemsWrapper::FromJSON(R"({"list": [{"id": 2}]})");
  // An absent description is JSON null, not an empty object, so it has to be tested before at() is
  // called on it.
  EXPECT_TRUE((*none->GetList())[0].description.is_null());
}

TEST(TrelkTableRowsTest, WrongJsonTypesFailTheFile) {
  struct Case {
    const char* name;
    const char* text;
  };
  // One bad cell or row refuses the whole file, even after a good row, as in the case that ends
  // with 7. The id 4294967296 is 2 to the 32nd, which would become 0 if it were cut to 32 bits.
  const Case cases[] = {
      {"text in an int column", R"({"list": [{"id": 1, "color": "3"}]})"},
      {"number in a text column", R"({"list": [{"id": 1, "name": 3}]})"},
      {"fraction in an int column", R"({"list": [{"id": 1, "sortID": 2.5}]})"},
      {"bool in an int column", R"({"list": [{"id": 1, "sortID": true}]})"},
      {"id beyond 32 bits", R"({"list": [{"id": 4294967296}]})"},
      {"row that is not an object", R"({"list": [{"id": 1}, 7]})"},
      {"list that is not an array", R"({"list": {"id": 1}})"},
      {"document that is an array", R"([{"id": 1}])"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(TrelkTableCarsItemsWrapper::FromJSON(c.text), TrelkTableFormatError) << c.name;
  }
  // Text that merely contains JSON is not accepted where an object is expected.
  EXPECT_THROW(TrelkTableTracksDescItemsWrapper::FromJSON(R"({"list": [{"id": 1, "description": "{}"}]})"),
               TrelkTableFormatError);
  EXPECT_THROW(TrelkTableItemsItemsWrapper::FromJSON(R"({"list": [{"id": 1, "attrs": [1]}]})"),
               TrelkTableFormatError);
  // The type rules reach into attrs as well: a price given as text fails like a text cell in an
  // int column.
  EXPECT_THROW(TrelkTableItemsItemsWrapper::FromJSON(R"({"list": [{"id": 1, "attrs": {"hardPrice": "5"}}]})"),
               TrelkTableFormatError);
  // Text that breaks off is a syntax error and throws the JSON library's parse_error, while the
  // well-formed but wrongly typed files above throw TrelkTableFormatError.
  EXPECT_THROW(TrelkTableCarsItemsWrapper::FromJSON(R"({"list": [{"id": 1,)"), nlohmann::json::parse_error);
}

}  // namespace
}  // namespace server_api
