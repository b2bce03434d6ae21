/*
 * Pins the messages that the modules' methods put on the wire and checks them against the shared
 * request table. WireCases pairs each sample call with its expected type and exact JSON.
 * RequestWireTest makes the calls, pumps until the peer has received them, and passes each message
 * to ExpectMatchesTable, which walks its keys against the table entry. Two plain tests then
 * compare the set of sampled methods with the table and check the table's own lookups, so adding a
 * request means changing both the table and WireCases.
 */
#include "server_api/trelk_request_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/debug_mode.h"
#include "module_test.h"
#include "support/object_keys.h"

namespace server_api {
namespace {

namespace rt = request_types;
using server_client::TrelkKind;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

// One call of every request the modules make, and the message it must put on
// the wire: its type and its data as JSON, keys in order.
struct WireCase {
  // Module and method together are the key into rt::kRequests, so they must be spelled as they are
  // there. Several cases may share one pair to show different arguments.
  std::string module;
  std::string method;
  // Run only by the wire test. It returns what the module method returns, and the test expects
  // true.
  std::function<bool()> call;
  std::string type;
  // Compared as text with ToJSONString, so key order, spacing and escaping all count.
  std::string json;
};

std::vector<WireCase> WireCases() {
  // These helpers fetch the module when a case is called, not when the list is built. That lets
  // the coverage test, which has no fixture and never runs the calls, use the same list.
  auto A = [] { return TrelkApi::Action(); };
  auto L = [] { return TrelkApi::Logic(); };
  auto M = [] { return TrelkApi::Matchmaking(); };
  auto R = [] { return TrelkApi::Room(); };
  auto LB = [] { return TrelkApi::Leaderboard(); };
  auto Ch = [] { return TrelkApi::Chat(); };
  auto Cl = [] { return TrelkApi::Clan(); };
  // The cases capture this by value, so it may go out of scope when the function returns.
  ClanSearchField field(nullptr);
  field.name = "level";
  field.oper = ">";
  field.value = 3;
  // Many methods share these two message types, and only the actionID inside the data tells their
  // messages apart.
  const std::string run = "action.run";
  const std::string event = "room.event";
  // Optional arguments at their empty value are left out: IncVar("y", 0, 4) sends name and amount
  // but no treeID, and GetMulti drops its empty strings and the 0. This is a property of the key,
  // not of zero itself, for GameFinish(0, 61234, 870) does send targetID 0 and CarBuy(5, false)
  // sends isHard. Where a method adds its own actionID, that key comes after the arguments.
  // DebugResponse passes its JSON on as an escaped string, not as a nested object.
  return {
      {"Action", "Run", [=] { return A()->Run("shop.refresh"); }, run, R"({"actionID":"shop.refresh"})"},
      {"Action", "UserSetName", [=] { return A()->UserSetName("Ann"); }, run,
       R"({"name":"Ann","actionID":"user.setName"})"},
      {"Action", "UserSetAvatar", [=] { return A()->UserSetAvatar(101); }, run,
       R"({"avatarID":101,"actionID":"user.setAvatar"})"},
      {"Action", "TutorialFinish", [=] { return A()->TutorialFinish(340); }, run,
       R"({"exp":340,"actionID":"tutorial.finish"})"},
      {"Action", "FbLoginPost", [=] { return A()->FbLoginPost(); }, run, R"({"actionID":"fb.loginPost"})"},
      {"Action", "ChestGet", [=] { return A()->ChestGet(); }, run, R"({"actionID":"chest.get"})"},
      {"Action", "ChestUnlock", [=] { return A()->ChestUnlock(31); }, run,
       R"({"chestID":31,"actionID":"chest.unlock"})"},
      {"Action", "ChestBoostHard", [=] { return A()->ChestBoostHard(32); }, run,
       R"({"chestID":32,"actionID":"chest.boostHard"})"},
      {"Action", "ChestBoostAds", [=] { return A()->ChestBoostAds(); }, run, R"({"actionID":"chest.boostAds"})"},
      {"Action", "ChestOpen", [=] { return A()->ChestOpen(33); }, run, R"({"chestID":33,"actionID":"chest.open"})"},
      {"Action", "DebugGiveChests", [=] { return A()->DebugGiveChests(); }, run,
       R"({"actionID":"debug.giveChests"})"},
      {"Action", "DebugGiveStuff", [=] { return A()->DebugGiveStuff(true); }, run,
       R"({"isShort":true,"actionID":"debug.giveStuff"})"},
      {"Action", "ChestOpenTemp", [=] { return A()->ChestOpenTemp(); }, run, R"({"actionID":"chest.openTemp"})"},
      {"Action", "ChestOpenLose", [=] { return A()->ChestOpenLose(); }, run, R"({"actionID":"chest.openLose"})"},
      {"Action", "CarInsertMaterial", [=] { return A()->CarInsertMaterial(7, 2, true); }, run,
       R"({"carID":7,"slotID":2,"isHard":true,"actionID":"car.insertMaterial"})"},
      {"Action", "CarGet", [=] { return A()->CarGet(); }, run, R"({"actionID":"car.get"})"},
      {"Action", "CarBoostMaterialHard", [=] { return A()->CarBoostMaterialHard(7, 1); }, run,
       R"({"carID":7,"slotID":1,"actionID":"car.boostMaterialHard"})"},
      {"Action", "CarBoostMaterialAds", [=] { return A()->CarBoostMaterialAds(7, 3); }, run,
       R"({"carID":7,"slotID":3,"actionID":"car.boostMaterialAds"})"},
      {"Action", "CarBuy", [=] { return A()->CarBuy(5, false); }, run,
       R"({"carID":5,"isHard":false,"actionID":"car.buy"})"},
      {"Action", "CarUpgrade", [=] { return A()->CarUpgrade(100001, true); }, run,
       R"({"carID":100001,"isHard":true,"actionID":"car.upgrade"})"},
      {"Action", "CarBoostUpgradeHard", [=] { return A()->CarBoostUpgradeHard(100001); }, run,
       R"({"carID":100001,"actionID":"car.boostUpgradeHard"})"},
      {"Action", "CarBoostUpgradeAds", [=] { return A()->CarBoostUpgradeAds(100002); }, run,
       R"({"carID":100002,"actionID":"car.boostUpgradeAds"})"},
      {"Action", "VipBuy", [=] { return A()->VipBuy(3); }, run, R"({"amount":3,"actionID":"vip.buy"})"},
      {"Action", "MoneyConvert", [=] { return A()->MoneyConvert(50); }, run,
       R"({"hardMoney":50,"actionID":"money.convert"})"},
      {"Action", "ChestBuy", [=] { return A()->ChestBuy(4); }, run, R"({"id":4,"actionID":"chest.buy"})"},
      {"Action", "EnergyRestoreAds", [=] { return A()->EnergyRestoreAds(); }, run,
       R"({"actionID":"energy.restoreAds"})"},
      {"Action", "EnergyRestoreHard", [=] { return A()->EnergyRestoreHard(); }, run,
       R"({"actionID":"energy.restoreHard"})"},
      {"Action", "DebugResponse", [=] { return A()->DebugResponse("user.level", R"({"level":3})"); }, run,
       R"({"type":"user.level","data":"{\"level\":3}","actionID":"debug.response"})"},

      {"Logic", "Get", [=] { return L()->Get(true); }, "logic.get", R"({"noDump":true})"},
      {"Logic", "IncVar", [=] { return L()->IncVar("fb_login"); }, "logic.incVar", R"({"name":"fb_login"})"},
      {"Logic", "IncVar", [=] { return L()->IncVar("x", 3, 2); }, "logic.incVar",
       R"({"name":"x","treeID":3,"amount":2})"},
      {"Logic", "IncVar", [=] { return L()->IncVar("y", 0, 4); }, "logic.incVar", R"({"name":"y","amount":4})"},
      {"Logic", "Fail", [=] { return L()->Fail(5); }, "logic.fail", R"({"treeID":5})"},
      {"Logic", "Confirm", [=] { return L()->Confirm(6); }, "logic.confirm", R"({"treeID":6})"},

      {"Matchmaking", "Add", [=] { return M()->Add("race", 12, 3, 2); }, "matchmaking.add",
       R"({"typeID":"race","carID":12,"trackID":3,"maxTime":2})"},
      {"Matchmaking", "Remove", [=] { return M()->Remove(); }, "matchmaking.remove", "{}"},

      {"Leaderboard", "Get", [=] { return LB()->Get("exp_7days"); }, "leaderboard.get",
       R"({"boardID":"exp_7days"})"},
      {"Leaderboard", "Get", [=] { return LB()->Get("exp_30days", 1, 100, true, false, 0); }, "leaderboard.get",
       R"({"boardID":"exp_30days","minPlace":1,"limit":100,"getSelf":true})"},
      {"Leaderboard", "Get", [=] { return LB()->Get("exp_90days", 1, 0, true, true, 0); }, "leaderboard.get",
       R"({"boardID":"exp_90days","minPlace":1,"getSelf":true,"getPrev":true})"},
      {"Leaderboard", "Get", [=] { return LB()->Get("exp_7days", 0, 0, false, false, 9); }, "leaderboard.get",
       R"({"boardID":"exp_7days","entityID":9})"},
      {"Leaderboard", "Place", [=] { return LB()->Place("exp_7days"); }, "leaderboard.place",
       R"({"boardID":"exp_7days"})"},
      {"Leaderboard", "Place", [=] { return LB()->Place("exp_30days", 4, true); }, "leaderboard.place",
       R"({"boardID":"exp_30days","entityID":4,"getPrev":true})"},
      {"Badge", "Get", [] { return TrelkApi::Badge()->Get(); }, "badge.get", "{}"},

      {"UserAttr", "Get", [] { return TrelkApi::UserAttr()->Get("softMoney"); }, "attr.get",
       R"({"key":"softMoney"})"},
      {"UserAttr", "Get", [] { return TrelkApi::UserAttr()->Get("level", "racer", "fb", 42); }, "attr.get",
       R"({"key":"level","login":"racer","provider":"fb","userID":42})"},
      {"UserAttr", "Set", [] { return TrelkApi::UserAttr()->Set("avatarURL", "http://x"); }, "attr.set",
       R"({"key":"avatarURL","val":"http://x"})"},
      {"UserAttr", "Inc", [] { return TrelkApi::UserAttr()->Inc("fallCount", 3); }, "attr.inc",
       R"({"key":"fallCount","val":3})"},
      {"UserAttr", "Dec", [] { return TrelkApi::UserAttr()->Dec("energy", 1); }, "attr.dec",
       R"({"key":"energy","val":1})"},
      {"UserAttr", "GetMulti", [] { return TrelkApi::UserAttr()->GetMulti({"level", "exp"}, "", "", "top", 0, "Ann"); },
       "attr.getMulti", R"({"keys":["level","exp"],"tag":"top","userName":"Ann"})"},
      {"UserAttr", "SetMulti", [] { return TrelkApi::UserAttr()->SetMulti({UserAttributeSetMulti()}); },
       "attr.setMulti", R"({"data":[{"key":"","val":null,"action":""}]})"},
      {"UserAttr", "GetAll", [] { return TrelkApi::UserAttr()->GetAll(); }, "attr.getAll", "{}"},
      {"UserAttr", "GetPrivate", [] { return TrelkApi::UserAttr()->GetPrivate(); }, "attr.getPrivate", "{}"},
      {"UserAttr", "GetPublic", [] { return TrelkApi::UserAttr()->GetPublic("", "", 7, "Ann"); }, "attr.getPublic",
       R"({"userID":7,"userName":"Ann"})"},
      {"Vars", "GetAll", [] { return TrelkApi::Vars()->GetAll(); }, "vars.getAll", "{}"},

      {"Chat", "Last", [=] { return Ch()->Last(); }, "chat.last", "{}"},
      {"Chat", "Leave", [=] { return Ch()->Leave(); }, "chat.leave", "{}"},
      {"Chat", "Join", [=] { return Ch()->Join(2); }, "chat.join", R"({"channelID":2})"},
      {"Chat", "Say", [=] { return Ch()->Say("gg"); }, "chat.say", R"({"line":"gg"})"},
      {"Chat", "Mute", [=] { return Ch()->Mute(8, 60, "spam"); }, "chat.mute",
       R"({"userID":8,"time":60,"reason":"spam"})"},
      {"Clan", "Login", [=] { return Cl()->Login(); }, "clan.login", "{}"},
      {"Clan", "Last", [=] { return Cl()->Last(); }, "clan.last", "{}"},
      {"Clan", "Say", [=] { return Cl()->Say("hello"); }, "clan.say", R"({"line":"hello"})"},
      {"Clan", "Get", [=] { return Cl()->Get(); }, "clan.get", "{}"},
      {"Clan", "Info", [=] { return Cl()->Info(4); }, "clan.info", R"({"id":4})"},
      {"Clan", "Search", [=] { return Cl()->Search({field}); }, "clan.search",
       R"({"fields":[{"name":"level","oper":">","value":3}]})"},

      {"Room", "Join", [=] { return R()->Join("race", 77); }, "room.join", R"({"typeID":"race","roomID":77})"},
      {"Room", "Broadcast", [=] { return R()->Broadcast("hi"); }, "room.broadcast", R"({"msg":"hi"})"},
      {"Room", "Event", [=] { return R()->Event("game.custom"); }, event, R"({"actionID":"game.custom"})"},
      {"Room", "GameReady", [=] { return R()->GameReady(); }, event, R"({"actionID":"game.ready"})"},
      {"Room", "GameFinish", [=] { return R()->GameFinish(0, 61234, 870); }, event,
       R"({"targetID":0,"time":61234,"points":870,"actionID":"game.finish"})"},
      {"Room", "GameSetOwner", [=] { return R()->GameSetOwner(); }, event, R"({"actionID":"game.setOwner"})"},
      {"Room", "Leave", [=] { return R()->Leave(); }, "room.leave", "{}"},
  };
}

// Compares the kind of a received value with the kind the table declares. The JSON text alone
// can't show this, as integers of different widths print alike.
bool KindMatches(rt::Kind kind, const server_client::TrelkValue& value) {
  switch (kind) {
    case rt::Kind::Int:
      // The table has a single integer kind, so each of these widths satisfies it.
      return value.Kind() == TrelkKind::Int32 || value.Kind() == TrelkKind::Int64 ||
             value.Kind() == TrelkKind::UInt16 || value.Kind() == TrelkKind::UInt32;
    case rt::Kind::Bool:
      return value.Kind() == TrelkKind::Bool;
    case rt::Kind::Text:
      return value.Kind() == TrelkKind::String;
    case rt::Kind::RecordList:
    case rt::Kind::TextList:
      // Only the list itself is checked here; the kinds of its elements are covered by the exact
      // JSON comparison alone.
      return value.Kind() == TrelkKind::List;
    case rt::Kind::Value:
      // A key declared as Value may carry any kind, null included.
      return true;
    default:
      // A kind added to the table without a case here fails the check instead of passing
      // unnoticed.
      return false;
  }
}

// The message's keys against the shared table: the table's keys in order
// (those sent only when set may be missing), then the action id.
void ExpectMatchesTable(const WireCase& c, const TrelkObject& data) {
  const rt::RequestType* entry = nullptr;
  // The loop keeps the last match, which is the only one as long as TableIsConsistent holds, since
  // that test rejects a repeated module and method pair.
  for (const rt::RequestType& r : rt::kRequests)
    if (r.module == c.module && r.method == c.method) entry = &r;
  // ASSERT leaves only this helper, so the calling loop goes on with the next case.
  ASSERT_NE(entry, nullptr) << c.module << "." << c.method;
  EXPECT_EQ(entry->type, c.type) << c.method;
  std::vector<std::string> keys = test_support::Keys(data);
  // Index of the next message key not yet matched. For IncVar("y", 0, 4) it becomes 1 at name,
  // stays there at the absent treeID, and becomes 2 at amount, which is the number of keys sent.
  std::size_t at = 0;
  for (const rt::Key& key : entry->Keys()) {
    if (at < keys.size() && keys[at] == key.name) {
      EXPECT_TRUE(KindMatches(key.kind, data[key.name])) << c.method << " " << key.name;
      ++at;
    } else {
      // The cursor stays put on a mismatch, so the same message key is tried against the next
      // table key. Only a key marked onlyWhenSet may be passed over like this.
      EXPECT_TRUE(key.onlyWhenSet) << c.method << ": " << key.name << " missing or out of order";
    }
  }
  // A fixed action id is not one of the entry's Keys() and is expected right after them. An entry
  // with an empty actionID skips this block, so any actionID it sends has to be matched by the
  // loop above.
  if (!entry->actionID.empty()) {
    // Guards the index below when the message ends before its action id.
    ASSERT_LT(at, keys.size()) << c.method;
    EXPECT_EQ(keys[at], "actionID") << c.method;
    EXPECT_EQ(data.SafeGetString("actionID"), entry->actionID) << c.method;
    ++at;
  }
  // Also catches an optional key in the wrong place. With name, amount, treeID the loop would skip
  // treeID, match amount and stop at 2 of 3 keys.
  EXPECT_EQ(at, keys.size()) << c.method << ": keys beyond the table";
}

class RequestWireTest : public testing::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // The list includes requests that the table marks testModeOnly, such as debug.giveStuff, and
    // every call is expected to return true.
    core::DebugMode::SetInTestMode(true);
  }
  void TearDown() override {
    // The mode is static and would otherwise carry over into later tests of the same process.
    core::DebugMode::ResetProcessMode();
    ModuleTest::TearDown();
  }

  // The first message of `type` whose data reads as `json`.
  TrelkObjectPtr Find(const std::string& type, const std::string& json) const {
    // The peer may hold many messages of one type, for instance all the action.run ones, so the
    // data decides which is meant. Entries without data are skipped.
    for (const TrelkObjectPtr& data : peer.Requests(type))
      if (data && data->ToJSONString() == json) return data;
    return nullptr;
  }
};

// Every method's message on the wire: type, keys in order, values and their
// kinds. The room's events go out once the room is joined.
TEST_F(RequestWireTest, EveryRequestGoesOutWithItsKeysInOrder) {
  // The answer has to be in place before the calls are made: the room events wait for the join,
  // and without a reply to it they would not be sent.
  peer.Answer("room.join", "ok", R"({"state":"wait","users":[]})");
  std::vector<WireCase> cases = WireCases();
  // All calls are made before the first pump, so true here means that the request was accepted,
  // not that it has been sent.
  for (const WireCase& c : cases) EXPECT_TRUE(c.call()) << c.method;
  // The result is left unused on purpose. If a message never arrives the pump gives up, and the
  // loop below names the missing one along with what was seen instead.
  Pump([&] {
    for (const WireCase& c : cases)
      if (!Find(c.type, c.json)) return false;
    return true;
  });
  for (const WireCase& c : cases) {
    TrelkObjectPtr data = Find(c.type, c.json);
    // Reports the failure and continues, so that one run lists every missing message.
    if (!data) {
      std::string seen;
      for (const TrelkObjectPtr& d : peer.Requests(c.type)) seen += "\n  " + (d ? d->ToJSONString() : "null");
      ADD_FAILURE() << c.module << "." << c.method << " not sent as " << c.type << " " << c.json << "; seen:" << seen;
      continue;
    }
    ExpectMatchesTable(c, *data);
  }
}

// The wire table above covers every request of the shared table, so a new
// request cannot be added without its bytes being checked.
TEST(RequestTypesTest, WireTableCoversEveryRequest) {
  // The sets hold owned strings because the wire cases are gone once their loop ends. Repeated
  // samples of one method, such as the three of Logic.IncVar, collapse into one entry.
  std::set<std::pair<std::string, std::string>> tested, listed;
  for (const WireCase& c : WireCases()) tested.emplace(c.module, c.method);
  for (const rt::RequestType& r : rt::kRequests) listed.emplace(r.module, r.method);
  // Equality works in both directions: a table entry without a sample fails, and so does a sample
  // whose method the table doesn't list.
  EXPECT_EQ(tested, listed);
}

TEST(RequestTypesTest, TableIsConsistent) {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const rt::RequestType& r : rt::kRequests) {
    // emplace reports false in second when the pair is already in the set.
    EXPECT_TRUE(seen.emplace(r.module, r.method).second) << r.method << " listed twice";
    // A type with action ids is found by each of them, the others by type.
    if (r.Keys().size() == 1 && r.Keys()[0].name == "actionID") continue;
    // Compares addresses, not contents, so two entries with the same type and action id fail: the
    // lookup can return only one of them.
    EXPECT_EQ(rt::FindRequest(r.type, r.actionID), &r) << r.type << " " << r.actionID;
    // An actionID among several keys would collide with the id that is expected after the keys.
    for (const rt::Key& k : r.Keys()) EXPECT_NE(k.name, "actionID") << r.method;
  }
  // A push of a type the client requests would answer a pending request.
  for (const rt::PushType& p : rt::kPushes) EXPECT_FALSE(rt::IsRequestType(p.type)) << p.type;
  // The next three lines pin one flag each on a known entry, so a change to these rules in the
  // table has to be made here too.
  EXPECT_EQ(rt::FindRequest("action.run", "debug.giveStuff")->testModeOnly, true);
  EXPECT_EQ(rt::FindRequest("room.leave")->awaited, false);
  EXPECT_EQ(rt::FindRequest("room.event", "game.finish")->waitsForRoom, true);
  // user.login is a request type without being in this table. That is why the push check above
  // asks IsRequestType and not FindRequest, which would miss it.
  EXPECT_EQ(rt::FindRequest("user.login"), nullptr);
  EXPECT_TRUE(rt::IsRequestType("user.login")) << "the library's own";
}

}  // namespace
}  // namespace server_api
