/*
 * Checks how server records are built from maps and written back to maps. One shared table pairs a
 * full JSON sample of a record with a function that reads it and writes it again; the round-trip
 * test feeds that function the sample, and the defaults test feeds it a null pointer. The
 * remaining tests fix the reading rules: scalars are lenient, while list elements of the wrong
 * kind throw TrelkReplyFormatError. The inventory test differs in that its object keeps running
 * totals from one message to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server_api/base_reward.h"
#include "server_api/blueprint_item.h"
#include "server_api/car_item.h"
#include "server_api/car_part.h"
#include "server_api/chat_message.h"
#include "server_api/chest_contents_reward.h"
#include "server_api/chest_item.h"
#include "server_api/chest_reward.h"
#include "server_api/chest_unlock_item.h"
#include "server_api/clan_chat_message.h"
#include "server_api/clan_data.h"
#include "server_api/clan_info.h"
#include "server_api/clan_search_field.h"
#include "server_api/game_variable.h"
#include "server_api/inventory.h"
#include "server_api/leaderboard_record.h"
#include "server_api/material_item.h"
#include "server_api/room_join_user.h"
#include "server_api/trelk_record_reader.h"
#include "server_api/user_attribute.h"
#include "server_api/user_attribute_set_multi.h"
#include "server_api/user_badge.h"
#include "server_api/user_info.h"
#include "server_api/user_logic_result.h"
#include "server_api/user_logic_tree.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"
#include "support/object_keys.h"

namespace server_api {
namespace {

using server_client::TrelkKind;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::TrelkValue;

// The result owns the map. Where a test passes Json(...).get() straight to a constructor, the map
// lives only to the end of that statement, so a record must not keep the bare pointer.
TrelkObjectPtr Json(const std::string& text) { return TrelkObject::FromJSONString(text); }

using test_support::Keys;

// Erasing the record type behind one function signature lets unrelated record classes share a
// single table and a single loop.
struct RoundTripCase {
  const char* record;
  // Every key of the record in its order, with values of the kinds it writes.
  const char* json;
  // Takes a pointer, not a reference, because the defaults test calls it with null.
  std::function<TrelkObject(const TrelkObject*)> convert;
};

// R needs a constructor from a const TrelkObject* that accepts null, and a ConvertToTrelkObject
// method. The record is a temporary, so the returned map must stand on its own once the record is
// gone.
template <class R>
std::function<TrelkObject(const TrelkObject*)> Via() {
  return [](const TrelkObject* m) { return R(m).ConvertToTrelkObject(); };
}

// A new record needs one row here to be covered by both the round-trip and the defaults test. The
// key order in the JSON matters, since both tests compare it with the order the record writes.
// Optional parts should be present in the sample, because a key left out here would appear in the
// output and fail the comparison.
const std::vector<RoundTripCase>& RoundTripCases() {
  // Built on the first call and then reused, so the returned reference stays valid for the rest of
  // the run.
  static const std::vector<RoundTripCase> cases = {
      {"BaseReward", R"({"type":"blueprint","id":4,"amount":12})", Via<BaseReward>()},
      {"BlueprintItem", R"({"id":31,"itemID":4,"amount":7})", Via<BlueprintItem>()},
      {"MaterialItem", R"({"id":32,"itemID":9,"amount":2})", Via<MaterialItem>()},
      {"CarPart", R"({"slotID":2,"itemID":77,"materialState":2,"materialTimeLeft":45})", Via<CarPart>()},
      {"CarItem",
       R"({"id":5,"itemID":3,"grade":2,"rating":140,"visualAccel":11,"visualSpeed":12,"visualHandling":13,)"
       R"("physicsAccel":1.25,"physicsSpeed":0.5,"physicsHandling":2.75,"upgradeTimeLeft":600,)"
       R"("parts":[{"slotID":1,"itemID":70,"materialState":0,"materialTimeLeft":0},)"
       R"({"slotID":3,"itemID":72,"materialState":2,"materialTimeLeft":30}]})",
       Via<CarItem>()},
      {"ChestItem", R"({"id":8,"itemID":2,"isOpen":true,"timeLeft":3600})", Via<ChestItem>()},
      {"ChestUnlockItem", R"({"id":8,"isOpen":false,"timeLeft":-1})", Via<ChestUnlockItem>()},
      {"ChestReward",
       R"({"type":"chest","id":3,"rewards":[{"type":"material","id":9,"amount":1},)"
       R"({"type":"blueprint","id":4,"amount":5}],"softMoney":250,"hardMoney":10})",
       Via<ChestReward>()},
      {"ChestContentsReward",
       R"({"type":"level","id":6,"rewards":[{"type":"material","id":9,"amount":1,"extra":"kept"}],)"
       R"("softMoney":100,"hardMoney":0})",
       Via<ChestContentsReward>()},
      {"GameVariable", R"({"key":"cards.unlockPrice","val":{"common":5,"rare":[1,2]}})", Via<GameVariable>()},
      {"LeaderboardRecord", R"({"id":17,"place":3,"score":1234.5,"info":"{\"name\":\"A\"}","customInfo":"x"})",
       Via<LeaderboardRecord>()},
      {"RoomJoinUser", R"({"id":17,"name":"Racer","isOwner":true})", Via<RoomJoinUser>()},
      {"UserBadge", R"({"id":1,"stringID":"wins","level":2,"count":3,"total":10,"condValue":0.25})",
       Via<UserBadge>()},
      {"ChatMessage", R"({"info":"me","line":"hi","ts":1700000000,"isSystem":false})", Via<ChatMessage>()},
      {"ClanChatMessage", R"({"userID":4,"info":"me","line":"hi","ts":1700000000,"isSystem":true})",
       Via<ClanChatMessage>()},
      {"ClanData", R"({"name":"Drifters"})", Via<ClanData>()},
      {"ClanInfo", R"({"id":99})", Via<ClanInfo>()},
      {"ClanSearchField", R"({"name":"level","oper":">=","value":5})", Via<ClanSearchField>()},
      {"UserAttribute", R"({"key":"tutorial","val":[1,"two",null]})", Via<UserAttribute>()},
      {"UserAttributeSetMulti", R"({"key":"energy","val":3,"action":"inc"})", Via<UserAttributeSetMulti>()},
      {"UserInfo", R"({"id":12})", Via<UserInfo>()},
      {"UserLogicVar", R"({"type":"timer","name":"t","value":30,"maxValue":60,"condValue":0.5})",
       Via<UserLogicVar>()},
      {"UserLogicNode", R"({"id":51,"completion":2,"vars":[{"type":"counter","name":"c","value":1,"maxValue":3,)"
                        R"("condValue":0}]})",
       Via<UserLogicNode>()},
      {"UserLogicTree", R"({"id":5,"node":{"id":51,"completion":0,"vars":[]}})", Via<UserLogicTree>()},
      {"UserLogicResult",
       R"({"name":"r","type":"item","stringID":"s","custom":{"a":[1]},"nodeID":3,"onFail":true,"itemID":7,"value":2})",
       Via<UserLogicResult>()},
  };
  return cases;
}

// A record read from a full map writes the same keys, in the same order,
// with the same values, and travels through MessagePack unchanged.
TEST(ServerRecordsTest, EveryRecordRoundTripsWithItsKeyOrder) {
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.record);
    TrelkObjectPtr source = Json(c.json);
    // Stops here on a sample that does not parse, since the next line passes the pointer on and
    // later ones dereference it.
    ASSERT_TRUE(source);
    TrelkObject written = c.convert(source.get());
    // Comparing the keys first makes a missing or misplaced key easy to tell from a wrong value,
    // which only the text comparison below would show.
    EXPECT_EQ(Keys(written), Keys(*source));
    EXPECT_EQ(written.ToJSONString(), source->ToJSONString());

    // Serializes the written map, not the source, so this step covers the values as the record
    // itself stored them. A change of kind that alters the JSON text, such as a number turned into
    // text, fails the last check.
    TrelkObjectPtr decoded =
        server_client::MessagePackDeserializer::Parse(server_client::MessagePackSerializer::Serialize(written))
            .AsObject();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->ToJSONString(), source->ToJSONString());
  }
}

// Keys the server sends in another order, or keys the record does not know,
// do not change what is written back.
TEST(ServerRecordsTest, WrittenOrderIsTheRecordsOwnNotTheSenders) {
  // The sample starts with timeLeft and holds an unknown key; the output starts with id and the
  // unknown key is gone.
  TrelkObjectPtr shuffled = Json(R"({"timeLeft":5,"unknown":1,"isOpen":true,"id":8,"itemID":2})");
  EXPECT_EQ(ChestItem(shuffled.get()).ConvertToTrelkObject().ToJSONString(),
            R"({"id":8,"itemID":2,"isOpen":true,"timeLeft":5})");
}

TEST(ServerRecordsTest, RecordsFromNoMapWriteDefaultsAndEmptyText) {
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.record);
    TrelkObject written = c.convert(nullptr);
    // A record built from nothing still writes its full set of keys in the usual order, so a
    // reader of the output need not expect missing ones.
    EXPECT_EQ(Keys(written), Keys(*Json(c.json)));
    for (const auto& [key, value] : written) {
      // The kind is checked along with the value: an integer field must be written as Int32 even
      // when it is zero. A list here would reach the default branch and fail, because a list that
      // was never read has to be written as null.
      switch (value.Kind()) {
        case TrelkKind::String: EXPECT_EQ(*value.AsString(), "") << key; break;
        case TrelkKind::Int32: EXPECT_EQ(*value.TryGet<std::int32_t>(), 0) << key; break;
        case TrelkKind::Float: EXPECT_EQ(*value.TryGet<float>(), 0.0f) << key; break;
        case TrelkKind::Bool: EXPECT_FALSE(*value.TryGet<bool>()) << key; break;
        case TrelkKind::Null: break;  // free values and lists that were never read
        case TrelkKind::Object: break;  // a nested record, itself checked in its own row
        default: ADD_FAILURE() << key << " has an unexpected kind";
      }
    }
  }
  // A map that lacks a text key writes it as "".
  TrelkObject written = LeaderboardRecord(Json(R"({"id":3})").get()).ConvertToTrelkObject();
  EXPECT_EQ(written["info"].Kind(), TrelkKind::String);
  // The fallback "missing" would come back if the key were absent, so getting "" shows that the
  // key was written.
  EXPECT_EQ(written.SafeGetString("customInfo", "missing"), "");
}

// An absent list has two forms. Without a source map the optional stays empty and is written as
// null; with a map that lacks the key, or holds something other than a list there, the optional
// contains an empty list and is written as a list.
TEST(ServerRecordsTest, NestedListsFromMapsAndFromNothing) {
  CarItem noMap;
  EXPECT_FALSE(noMap.parts.has_value()) << "built from no map: no parts list at all";
  EXPECT_TRUE(noMap.ConvertToTrelkObject()["parts"].IsNull());

  CarItem withoutParts(Json(R"({"id":1})").get());
  ASSERT_TRUE(withoutParts.parts.has_value());
  EXPECT_TRUE(withoutParts.parts->empty());
  ASSERT_TRUE(withoutParts.ConvertToTrelkObject()["parts"].AsList());

  CarItem partsNotAList(Json(R"({"parts":"three"})").get());
  EXPECT_TRUE(partsNotAList.parts.has_value() && partsNotAList.parts->empty());

  // A null element keeps its place in the list: three elements in, three records out, with the
  // blueprint still at index 2. Dropping it would shift the later ones.
  ChestReward reward(Json(R"({"rewards":[{"type":"material","id":9,"amount":1},null,)"
                          R"({"type":"blueprint","id":4,"amount":5}]})")
                         .get());
  ASSERT_TRUE(reward.rewards.has_value());
  ASSERT_EQ(reward.rewards->size(), 3u);
  EXPECT_EQ((*reward.rewards)[0].type, "material");
  EXPECT_EQ((*reward.rewards)[1].type, "") << "a null element gives a record with defaults";
  EXPECT_EQ((*reward.rewards)[2].amount, 5);
}

// This record holds the reward maps themselves where ChestReward turns them into BaseReward
// records. The samples have no "amount", and the text comparison would fail if one were added on
// the way. Its list rules are stricter as well: a missing key gives no list, and a value that is
// not a list throws where CarItem settles for an empty one.
TEST(ServerRecordsTest, ChestContentsRewardKeepsItsMapsAsTheyAre) {
  TrelkObjectPtr source = Json(R"({"rewards":[{"type":"material","id":9},{"type":"blueprint","id":4}]})");
  ChestContentsReward reward(source.get());
  ASSERT_TRUE(reward.rewards.has_value());
  ASSERT_EQ(reward.rewards->size(), 2u);
  server_client::TrelkListPtr sent = (*source)["rewards"].AsList();
  // Compares pointers, so a change made through the record's entry is also seen in the source map.
  EXPECT_EQ((*reward.rewards)[0], (*sent)[0].AsObject()) << "the same map, not a copy";
  TrelkObject written = reward.ConvertToTrelkObject();
  EXPECT_EQ(TrelkObject::ConvertToJSONString(written["rewards"]), TrelkObject::ConvertToJSONString((*source)["rewards"]));

  EXPECT_FALSE(ChestContentsReward(Json(R"({"id":1})").get()).rewards.has_value()) << "missing key: no list";
  EXPECT_THROW(ChestContentsReward(Json(R"({"rewards":{"a":1}})").get()), TrelkReplyFormatError);
  EXPECT_THROW(ChestContentsReward(Json(R"({"rewards":[{"a":1},2]})").get()), TrelkReplyFormatError);
}

// A list element that is not a map refuses the record (and with it the
// whole reply), nested at any depth.
TEST(ServerRecordsTest, NonMapListElementIsAStructuralFault) {
  EXPECT_THROW(ChestReward(Json(R"({"rewards":[{"type":"material"},7]})").get()), TrelkReplyFormatError);
  EXPECT_THROW(CarItem(Json(R"({"parts":[{"slotID":1},"slot"]})").get()), TrelkReplyFormatError);
  // The single entry of "parts" is an empty list, which is not a map. The fault arises while a
  // CarItem inside "list" is being built and has to pass through the outer read.
  TrelkObjectPtr reply = Json(R"({"list":[{"id":1,"parts":[[]]}]})");
  try {
    record::ReadList<CarItem>(*reply, "list");
    ADD_FAILURE() << "expected a refusal";
  } catch (const TrelkReplyFormatError& e) {
    // The message must name the inner key, "parts", so that a log entry points to the faulty list
    // and not just to the outer one.
    EXPECT_NE(std::string(e.what()).find("parts"), std::string::npos) << e.what();
  }
}

// Scalars of another kind are converted, or give the default, never fail.
TEST(ServerRecordsTest, ScalarsAreReadLeniently) {
  struct Case {
    const char* json;
    std::int32_t id;
    bool isOpen;
  };
  const Case cases[] = {
      {R"({"id":"12","isOpen":1})", 12, true},
      {R"({"id":12.0,"isOpen":"True"})", 12, true},
      {R"({"id":"twelve","isOpen":"yes"})", 0, false},
      {R"({"id":null,"isOpen":null})", 0, false},
      {R"({"id":{"n":1},"isOpen":[true]})", 0, false},
      {R"({"id":3000000000,"isOpen":0})", 0, false},
      {R"({})", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    ChestItem item(Json(c.json).get());
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.isOpen, c.isOpen);
  }

  LeaderboardRecord row(Json(R"({"score":1500,"info":42,"customInfo":true})").get());
  EXPECT_EQ(row.score, 1500.0f) << "an integer score reads as the same float";
  // Text fields accept scalars too: 42 becomes "42", and a true flag becomes "True" with a capital
  // T.
  EXPECT_EQ(row.info, "42");
  EXPECT_EQ(row.customInfo, "True");
}

// Amounts add up, both within a message and across messages, until Clear is called. Unlike the
// records above, this reader is strict about numbers, and an amount sent as text is refused.
TEST(ServerRecordsTest, InventoryCountsNitroAndFuel) {
  Inventory inventory;
  // The two nitro entries give 2 + 1 = 3, and "horn" counts towards neither total.
  inventory.UpdateData(*Json(R"({"inventory":[{"stringID":"nitro","amount":2},{"stringID":"fuel","amount":5},)"
                             R"({"stringID":"horn","amount":1},{"stringID":"nitro","amount":1}],"items":[1,"a"]})"));
  EXPECT_EQ(inventory.NitroAmount, 3);
  EXPECT_EQ(inventory.FuelAmount, 5);
  ASSERT_TRUE(inventory.Items.has_value());
  EXPECT_EQ(inventory.Items->size(), 2u);

  // Fuel goes from 5 to 6 because the new amount is added to the old total. Items is replaced
  // instead, so a message without "items" leaves none behind.
  inventory.UpdateData(*Json(R"({"inventory":[{"stringID":"fuel","amount":1}]})"));
  EXPECT_EQ(inventory.FuelAmount, 6);
  EXPECT_FALSE(inventory.Items.has_value()) << "no \"items\": none";

  EXPECT_THROW(inventory.UpdateData(*Json(R"({"inventory":[{"stringID":"fuel","amount":"1"}]})")),
               TrelkReplyFormatError);
  EXPECT_EQ(inventory.FuelAmount, 6) << "a refused message changes nothing";

  inventory.Clear();
  EXPECT_EQ(inventory.NitroAmount, 0);
  EXPECT_EQ(inventory.FuelAmount, 0);
}

}  // namespace
}  // namespace server_api
