/*
 * Runs ListUtil's two merge functions on small in-memory records and checks which records are
 * reused, created or dropped. Each test builds TrelkValue maps with an "id" and a "name", merges
 * them into existing records and reads the outcome from the records' own fields. Comparing shared
 * pointers tells a reused object from a new one, and captured warnings count the items that were
 * skipped.
 */
#include "core/list_util.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/log.h"

namespace core {
namespace {

using server_client::TrelkList;
using server_client::TrelkObject;
using server_client::TrelkValue;

// The updates counter shows how many times data reached a record, which the final id and name
// alone can't tell.
struct Record : IDataUpdatable {
  int id = -1;
  std::string name;
  int updates = 0;

  void UpdateData(const TrelkObject& data) override {
    id = data.SafeGetValue<int>("id", -1);
    name = data.SafeGetString("name");
    ++updates;
  }
  // The conversion is tested before the comparison, so an id that can't be read as an int matches
  // no record, and the starting 0 in other is never taken for a real id.
  bool EqualsById(const TrelkValue& other_id) const override {
    int other = 0;
    return other_id.TryConvert(other) && other == id;
  }
};

std::shared_ptr<Record> Make(int id) {
  auto r = std::make_shared<Record>();
  r->id = id;
  return r;
}

TrelkValue Item(int id, const char* name) {
  return TrelkValue(TrelkObject{{"id", id}, {"name", name}});
}

TEST(ListUtilTest, UpdatesMatchingItemsAndCreatesNewOnes) {
  const auto one = Make(1), two = Make(2), three = Make(3);
  std::vector<std::shared_ptr<Record>> old_list{one, two, three};
  const TrelkList items{Item(3, "three"), Item(4, "four")};

  // old_list is changed by the call: item 3 takes record 3 out of it, item 4 matches nothing and
  // gets a new record, so 1 and 2 stay behind as the ones no item asked for.
  const auto result = ListUtil::UpdateListItems(old_list, items, "id");
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0], three);  // the same record, updated
  EXPECT_EQ(result[0]->name, "three");
  EXPECT_EQ(result[0]->updates, 1);
  EXPECT_EQ(result[1]->id, 4);
  EXPECT_EQ(result[1]->name, "four");
  EXPECT_EQ(old_list, (std::vector<std::shared_ptr<Record>>{one, two}));
}

TEST(ListUtilTest, DuplicateIdsTakeOneOldItemEachAndNonMapsAreSkipped) {
  const auto five = Make(5);
  std::vector<std::shared_ptr<Record>> old_list{five};
  const TrelkList items{Item(5, "a"), TrelkValue(42), Item(5, "b"), TrelkValue()};
  platform::engine::LogCapture capture;
  const auto result = ListUtil::UpdateListItems(old_list, items, "id");
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0], five);
  EXPECT_NE(result[1], five);  // the old item was used up by the first match
  EXPECT_EQ(result[1]->name, "b");
  EXPECT_TRUE(old_list.empty());
  EXPECT_EQ(capture.Count(platform::engine::LogLevel::Warning), 2u);
}

TEST(ListUtilTest, DictionaryIsRefilledAndRepeatedIdsUpdateOneRecord) {
  std::map<int, std::shared_ptr<Record>> dict{{9, Make(9)}};
  // Items 1 and 2 create records and the second 1 updates the first record again, hence updates ==
  // 2. The other three each give one warning: no id, an id that can't become an int key, and a
  // value that isn't a map.
  const TrelkList items{Item(1, "first"), Item(2, "two"), Item(1, "again"),
                        TrelkValue(TrelkObject{{"name", "no id"}}),
                        TrelkValue(TrelkObject{{"id", "x"}, {"name", "bad id"}}), TrelkValue("text")};
  platform::engine::LogCapture capture;
  ListUtil::UpdateDictionaryItems(dict, items, "id");
  ASSERT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.count(9), 0u);
  EXPECT_EQ(dict[1]->name, "again");
  EXPECT_EQ(dict[1]->updates, 2);
  EXPECT_EQ(dict[2]->name, "two");
  EXPECT_EQ(capture.Count(platform::engine::LogLevel::Warning), 3u);
}

TEST(ListUtilTest, DictionaryWithTextKeys) {
  std::map<std::string, std::shared_ptr<Record>> dict;
  ListUtil::UpdateDictionaryItems(dict, TrelkList{Item(7, "seven")}, "id");
  ASSERT_EQ(dict.count("7"), 1u);  // an integer id reads as its decimal text
  EXPECT_EQ(dict["7"]->name, "seven");
}

}  // namespace
}  // namespace core
