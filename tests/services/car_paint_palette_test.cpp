/*
 * Checks that the default palette has an entry for the colour ids the game uses, and that
 * registering it does not displace a palette already in place. Ids from the shipped car table and
 * from fixed lists are merged into one set and looked up one by one, and the entries' groups and
 * texture columns are then checked for range and repeats.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/engine/resources.h"
#include "services/car_paint_storage_so.h"
#include "support/engine_driver.h"
#include "shipped_tables.h"

namespace services {
namespace {

// Without the game's palette every paint (showroom, garage tiles, picker)
// was refused as outside it.
TEST(CarPaintPaletteTest, TheGamesPaletteHoldsEveryColourTheGameUses) {
  test_support::EngineDriver driver;
  EXPECT_FALSE(CarPaintStorageSO::GetColor(1));
  CarPaintStorageSO::RegisterDefault();
  std::set<int> used = testing::ShippedColumn("Cars", "color");
  // An empty column would leave just the fixed ids below and let the check pass without the cars.
  ASSERT_FALSE(used.empty());
  for (int bot = 1; bot <= 22; ++bot) used.insert(bot);             // bots' paints
  for (int traffic : {7, 12, 14, 15, 17, 18, 19, 21, 23}) used.insert(traffic);
  for (int tutorial : {5, 9, 14}) used.insert(tutorial);
  for (int id : used) EXPECT_TRUE(CarPaintStorageSO::GetColor(id)) << "colour " << id;

  const auto& colors = CarPaintStorageSO::Instance()->Colors();
  std::set<int> groups, columns;
  for (const auto& c : colors) {
    groups.insert(c.GroupID);
    columns.insert(c.CarMatOffset);
    EXPECT_GE(c.CarMatOffset, 1);
    EXPECT_LT(c.CarMatOffset, 32) << "a column of the body texture strip";
  }
  EXPECT_EQ(groups, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(columns.size(), colors.size()) << "each colour paints its own column";
}

TEST(CarPaintPaletteTest, APaletteAlreadyThereIsKept) {
  test_support::EngineDriver driver;
  auto own = std::make_shared<CarPaintStorageSO>();
  own->_colors.resize(3);
  platform::engine::Resources::Register(CarPaintStorageSO::kResourcePath, own);
  CarPaintStorageSO::RegisterDefault();
  // The default has to hold id 23, so a size of 3 proves the test's own palette is still the
  // registered one.
  EXPECT_EQ(CarPaintStorageSO::Instance()->Colors().size(), 3u);
}

}  // namespace
}  // namespace services
