/*
 * Checks how GameFinishData is built from a parsed push object and from raw JSON text. FromPush
 * can yield no result, so tests assert it before dereferencing, while FromJson returns a plain
 * object that falls back to defaults.
 */
#include <gtest/gtest.h>

#include "core/game_finish_data.h"
#include "server_client/trelk_object.h"

namespace core {
namespace {

using server_client::TrelkObject;

TEST(GameFinishDataTest, RewardPushFillsFieldsByName) {
  auto push = TrelkObject::FromJSONString(
      R"({"chestID": 7, "isTempChest": true, "raceLoseConsecutive": 3, "place": 2})");
  ASSERT_TRUE(push);
  auto data = GameFinishData::FromPush(*push);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->chestID, 7);
  EXPECT_TRUE(data->isTempChest);
  EXPECT_EQ(data->raceLoseConsecutive, 3);
}

TEST(GameFinishDataTest, AbsentKeysKeepDefaults) {
  auto push = TrelkObject::FromJSONString(R"({"chestID": 4})");
  auto data = GameFinishData::FromPush(*push);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->chestID, 4);
  EXPECT_FALSE(data->isTempChest);
  EXPECT_EQ(data->raceLoseConsecutive, 0);
}

// None of the keys read as reward fields appears here, so the result is empty; "place" alone
// doesn't make a reward.
TEST(GameFinishDataTest, RacerResultIsNotAReward) {
  auto push = TrelkObject::FromJSONString(R"({"place": 1, "points": 30, "time": 50000, "id": 12})");
  EXPECT_FALSE(GameFinishData::FromPush(*push));
}

TEST(GameFinishDataTest, MalformedTextGivesDefaults) {
  GameFinishData data = GameFinishData::FromJson("{not json");
  EXPECT_EQ(data.chestID, 0);
  // Kinds are not converted: the string "9" leaves chestID at 0, and the number 1 leaves
  // isTempChest false.
  data = GameFinishData::FromJson(R"({"chestID": "9", "isTempChest": 1})");
  EXPECT_EQ(data.chestID, 0) << "a value of another kind fills nothing";
  EXPECT_FALSE(data.isTempChest);
}

}  // namespace
}  // namespace core
