// Attributes, game variables, logic trees and the profile actions.

#include <map>

#include <gtest/gtest.h>

#include "game_server/credentials.h"
#include "server_fixture.h"

namespace game_server::testing {
namespace {

using server_client::TrelkList;
using server_client::TrelkValue;

// The codec reads numbers in their smallest wire form (256 and up as
// unsigned), so integers are compared by value.
bool IsInteger(const TrelkValue& v) {
  using server_client::TrelkKind;
  // A float or a text fails here before a conversion is tried, so a value that merely could be
  // turned into a number does not count as one.
  const TrelkKind k = v.Kind();
  return k == TrelkKind::Int32 || k == TrelkKind::Int64 || k == TrelkKind::UInt16 || k == TrelkKind::UInt32;
}
// Gives -1 for a value that is not of an integer kind. A real -1 would look the same, so the
// expected values in these tests are other numbers.
std::int64_t StrictInt(const TrelkValue& v) {
  std::int64_t out = -1;
  if (IsInteger(v)) v.TryConvert(out);
  return out;
}

// GoogleTest builds a new fixture object for each test, so the connection and the account below
// are not shared between tests.
class ProfileTest : public GameServerTest {
 protected:
  void SetUp() override {
    c = Connect();
    // RegisterAndLogIn does not check its replies. If registering fails, the account stays empty
    // with id 0 and the failure shows up only in the test's own expectations.
    account = RegisterAndLogIn(*c);
  }
  // "attr.getAll" as key -> value.
  std::map<std::string, TrelkValue> Attributes() {
    // The map is a snapshot of one request; a test that writes afterwards has to call this again
    // to see the change.
    std::map<std::string, TrelkValue> out;
    auto reply = Data(c->Request("attr.getAll"));
    auto list = reply ? reply->SafeGetValue("data").AsList() : nullptr;
    // A missing reply or list gives an empty map, so the caller sees wrong values instead of
    // reading through a null pointer.
    if (!list) return out;
    for (const auto& e : *list) out[e.AsObject()->SafeGetValue<std::string>("key", "")] = (*e.AsObject())["val"];
    return out;
  }
  // Does no kind check, unlike StrictInt, so it suits keys whose kind is not in question. It
  // starts from -1 because several tests expect 0, and a value that was not read must not pass for
  // it.
  std::int32_t Int(const std::string& key) {
    std::int32_t v = -1;
    // The map is a temporary that lives to the end of this statement, so the value is converted in
    // place and not kept by reference.
    Attributes()[key].TryConvert(v);
    return v;
  }

  std::unique_ptr<ProtocolClient> c;
  Account account;
};

TEST_F(ProfileTest, NewAccountStartsWithEveryKeyAndTheStarterProfile) {
  auto attrs = Attributes();
  // Counted before the loop, because attrs[key] inserts a missing key and would change the size.
  EXPECT_EQ(attrs.size(), 29u);
  // Both timestamps must equal the clock exactly, which works because the clock stands still until
  // a test moves it.
  const std::map<std::string, std::int32_t> expected = {
      {"softMoney", 500}, {"hardMoney", 50}, {"exp", 0},       {"level", 1},    {"energy", 10},
      {"energyTS", static_cast<std::int32_t>(now.load())},     {"regTS", static_cast<std::int32_t>(now.load())},
      {"avatarID", 1},    {"vipTS", 0},      {"vipDays", 0},   {"raceVictory", 0}};
  for (const auto& [key, value] : expected) {
    // The kind is asserted first, so a number sent as a text is reported as that and not as a
    // wrong value of -1.
    ASSERT_TRUE(IsInteger(attrs[key])) << key << " is a number";
    EXPECT_EQ(StrictInt(attrs[key]), value) << key;
  }
  EXPECT_NE(attrs["facebook"].AsString(), nullptr) << "text keys are texts";
  EXPECT_NE(attrs["avatarURL"].AsString(), nullptr);

  auto cars = Data(c->Request("action.run", TrelkObject{{"actionID", "car.get"}}));
  auto list = cars->SafeGetValue("cars").AsList();
  ASSERT_EQ(list->size(), 1u);
  auto car = (*list)[0].AsObject();
  // itemID names the entry in the tables, while id is the number of this one car. The race tests
  // send id as carID, and a carID of 11 is refused there.
  EXPECT_EQ(car->SafeGetValue<std::int32_t>("itemID", 0), 11);
  EXPECT_GE(car->SafeGetValue<std::int32_t>("id", 0), 100000) << "server car ids never look like table ids";
  EXPECT_EQ(car->SafeGetValue<std::int32_t>("grade", 0), 1);
  EXPECT_EQ(car->SafeGetValue<std::int32_t>("visualSpeed", 0), 50);
  // This checks the type, not the amount: the speed has to arrive as a float.
  EXPECT_NE(car->SafeGetValue("physicsSpeed").TryGet<float>(), nullptr);
  auto parts = car->SafeGetValue("parts").AsList();
  ASSERT_EQ(parts->size(), 3u);
  // Slots count from 1 and the list is in slot order, so slot 2 is found at index 1 and holds item
  // 1112.
  for (int slot = 1; slot <= 3; ++slot) {
    auto part = (*parts)[static_cast<std::size_t>(slot - 1)].AsObject();
    EXPECT_EQ(part->SafeGetValue<std::int32_t>("slotID", 0), slot);
    EXPECT_EQ(part->SafeGetValue<std::int32_t>("itemID", 0), 1110 + slot);
    // The fallback differs from the expected value, here -1 against 0, so a missing field fails
    // instead of passing by its default.
    EXPECT_EQ(part->SafeGetValue<std::int32_t>("materialState", -1), 0);
  }
  // An account without blueprints still gets the list, just empty; the same holds for the chests
  // below.
  EXPECT_EQ(cars->SafeGetValue("blueprints").AsList()->size(), 0u);
  auto chests = Data(c->Request("action.run", TrelkObject{{"actionID", "chest.get"}}));
  EXPECT_EQ(chests->SafeGetValue("list").AsList()->size(), 0u);
  EXPECT_EQ(chests->SafeGetValue<std::int32_t>("vipTime", -1), 0);
}

// The rows run in order on one account and build on each other. fallCount goes 0 + 3 - 1 = 2, and
// adding 1 to boostCount is refused only because the row before it left the value at INT32_MAX.
TEST_F(ProfileTest, ClientWritesOnlySyncedKeysWithValuesOfTheirKind) {
  struct Case {
    std::string type;
    std::string key;
    TrelkValue val;
    std::string code;
  };
  auto blob = std::make_shared<TrelkObject>(TrelkObject{{"step", 3}});
  // The codes tell three refusals apart: readOnly for a key the client may not write, unknownKey
  // for one that does not exist, wrongValue for a value of the wrong kind, size or range. The
  // shift starts from a 64-bit 1, since shifting a plain int by 40 is undefined; the result is a
  // number that does not fit 32 bits.
  const std::vector<Case> cases = {
      {"attr.set", "raceVictory", 4, "ok"},
      {"attr.set", "facebook", "{\"id\":\"7\"}", "ok"},
      {"attr.set", "tutorial", blob, "ok"},
      {"attr.inc", "fallCount", 3, "ok"},
      {"attr.dec", "fallCount", 1, "ok"},
      {"attr.set", "softMoney", 99999, "readOnly"},
      {"attr.inc", "hardMoney", 10, "readOnly"},
      {"attr.set", "level", 20, "readOnly"},
      {"attr.set", "fbLoginDone", 1, "readOnly"},
      {"attr.set", "noSuchKey", 1, "unknownKey"},
      {"attr.set", "bestExp", "100", "wrongValue"},
      {"attr.set", "bestExp", std::int64_t{1} << 40, "wrongValue"},
      {"attr.set", "facebook", 5, "wrongValue"},
      {"attr.set", "avatarURL", std::string(5000, 'x'), "wrongValue"},
      {"attr.inc", "facebook", 1, "wrongValue"},
      {"attr.inc", "boostCount", INT32_MAX, "ok"},
      {"attr.inc", "boostCount", 1, "wrongValue"},
  };
  for (const auto& k : cases) {
    auto reply = c->Request(k.type, TrelkObject{{"key", k.key}, {"val", k.val}});
    EXPECT_EQ(Code(reply), k.code) << k.type << " " << k.key;
  }
  // A refusal code alone does not prove that nothing was stored, so the values are read back.
  auto attrs = Attributes();
  EXPECT_EQ(StrictInt(attrs["raceVictory"]), 4) << "the client's count, not incremented by the server";
  EXPECT_EQ(StrictInt(attrs["fallCount"]), 2);
  EXPECT_EQ(StrictInt(attrs["softMoney"]), 500);
  EXPECT_EQ(StrictInt(attrs["level"]), 1);
  // Asserted because the next line reads through the pointer.
  ASSERT_TRUE(attrs["tutorial"].AsObject());
  EXPECT_EQ(attrs["tutorial"].AsObject()->SafeGetValue<std::int32_t>("step", 0), 3) << "a free value comes back whole";
  EXPECT_EQ(*attrs["facebook"].AsString(), "{\"id\":\"7\"}");

  // Starts from the 2 checked above, so the answer must be 2 + 5 = 7 and not the step of 5.
  auto inc = Data(c->Request("attr.inc", TrelkObject{{"key", "fallCount"}, {"val", 5}}));
  EXPECT_EQ(inc->SafeGetValue<std::int32_t>("val", 0), 7) << "inc answers the new value";
}

TEST_F(ProfileTest, SetMultiIsAllOrNothing) {
  // Builds one entry of the list. The action belongs to the entry, so one request can mix set and
  // inc.
  auto item = [](const char* key, TrelkValue val, const char* action) {
    return TrelkValue(std::make_shared<TrelkObject>(TrelkObject{{"key", key}, {"val", std::move(val)}, {"action", action}}));
  };
  // The allowed write stands before the refused one. The other way round, a server that stops at
  // the first error and undoes nothing would pass as well.
  auto bad = std::make_shared<TrelkList>(TrelkList{item("bestExp", 50, "set"), item("softMoney", 1, "set")});
  EXPECT_EQ(Code(c->Request("attr.setMulti", TrelkObject{{"data", bad}})), "readOnly");
  EXPECT_EQ(Int("bestExp"), 0) << "the first write was rolled back";
  // The first entry is the same as before and now goes through, so the refusal came from
  // softMoney.
  auto good = std::make_shared<TrelkList>(TrelkList{item("bestExp", 50, "set"), item("raceCount", 2, "inc")});
  auto reply = c->Request("attr.setMulti", TrelkObject{{"data", good}});
  ASSERT_EQ(Code(reply), "ok");
  EXPECT_EQ(Int("bestExp"), 50);
  EXPECT_EQ(Int("raceCount"), 2);
}

TEST_F(ProfileTest, OtherPlayersShowOnlyTheirPublicKeys) {
  // The second account uses its own connection, which leaves c as the one who asks throughout.
  auto d = Connect();
  Account other = RegisterAndLogIn(*d);
  auto level = c->Request("attr.get", TrelkObject{{"key", "level"}, {"userID", other.id}});
  EXPECT_EQ(Code(level), "ok");
  // Both accounts are new and at level 1, so the level alone would not show whose value came back;
  // the userID does.
  EXPECT_EQ(Data(level)->SafeGetValue<std::int32_t>("userID", 0), other.id);
  EXPECT_EQ(Code(c->Request("attr.get", TrelkObject{{"key", "hardMoney"}, {"userID", other.id}})), "notAllowed");
  EXPECT_EQ(Code(c->Request("attr.get", TrelkObject{{"key", "level"}, {"userID", 999999}})), "noSuchUser");
  auto pub = Data(c->Request("attr.getPublic", TrelkObject{{"userID", other.id}}))->SafeGetValue("data").AsList();
  std::vector<std::string> keys;
  for (const auto& e : *pub) keys.push_back(e.AsObject()->SafeGetValue<std::string>("key", ""));
  // Compares the whole list with its order, so a private key that slips in fails just as a missing
  // public one does.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "level", "exp", "avatarID", "avatarURL"}));

  // By name: the named player, not the sender.
  ASSERT_EQ(Code(d->Request("action.run", TrelkObject{{"name", "Zed"}, {"actionID", "user.setName"}})), "ok");
  // Joins the code and the first value into one text, so one comparison covers both. Entry 0 is
  // the name, as the key order above shows. A refusal has no value and leaves the trailing space
  // in "noSuchUser ".
  auto nameOf = [&](TrelkObject query) {
    auto reply = c->Request("attr.getPublic", std::move(query));
    auto list = Data(reply)->SafeGetValue("data").AsList();
    return Code(reply) + " " + (list && !list->empty() ? (*list)[0].AsObject()->SafeGetValue<std::string>("val", "") : "");
  };
  EXPECT_EQ(nameOf({{"userName", "Zed"}}), "ok Zed");
  EXPECT_EQ(nameOf({{"userName", "Nobody Here"}}), "noSuchUser ");
  // A new account is called User followed by its id, for example User12 for id 12.
  EXPECT_EQ(nameOf({}), "ok User" + std::to_string(account.id)) << "no query: the sender";
}

TEST_F(ProfileTest, VariablesListTheTwentyFourKeysWithTheirKinds) {
  auto list = Data(c->Request("vars.getAll"))->SafeGetValue("data").AsList();
  // Counted on the list itself, because the map below would fold duplicate keys into one.
  ASSERT_EQ(list->size(), 24u);
  std::map<std::string, TrelkValue> vars;
  for (const auto& e : *list) vars[e.AsObject()->SafeGetValue<std::string>("key", "")] = (*e.AsObject())["val"];
  // The exact amount is left open. Being above 0 also rules out the -1 that StrictInt gives for a
  // value that is not an integer.
  EXPECT_GT(StrictInt(vars["TimeBoostHard"]), 0);
  EXPECT_GT(StrictInt(vars["user.energyRestore"]), 0);
  // Compares two sources of the starting energy with each other, so the number is not repeated
  // here.
  EXPECT_EQ(StrictInt(vars["user.energy"]), Int("energy"));
  EXPECT_NE(vars["race.expCoefWin"].TryGet<double>(), nullptr);
  EXPECT_NE(vars["cards.unlockPrice"].AsObject(), nullptr);
}

TEST_F(ProfileTest, SocialLoginCounterPaysABoundAccountOnceAndPushesTheNodeExitAfterTheReply) {
  auto trees = Data(c->Request("logic.get", TrelkObject{{"noDump", false}}))->SafeGetValue("logic").AsList();
  std::vector<std::int32_t> nodes;
  for (const auto& t : *trees) nodes.push_back(t.AsObject()->SafeGetValue("node").AsObject()->SafeGetValue<std::int32_t>("id", 0));
  EXPECT_EQ(nodes, (std::vector<std::int32_t>{101, 301})) << "the level-2 tree is not open yet";
  // Entry 1 is the tree standing at node 301; the second variable of that node is its timer.
  auto offer = (*trees)[1].AsObject()->SafeGetValue("node").AsObject()->SafeGetValue("vars").AsList();
  auto timeout = (*offer)[1].AsObject();
  EXPECT_EQ(timeout->SafeGetValue<std::string>("type", ""), "timeout");
  // The full time is still left because the clock has not moved. The next test runs it down.
  EXPECT_EQ(timeout->SafeGetValue<std::int32_t>("value", 0), 172800);

  // Not for an account without a social login: nothing is paid.
  EXPECT_EQ(Code(c->Request("logic.incVar", TrelkObject{{"name", "fb_login"}})), "notBound");
  EXPECT_EQ(Int("hardMoney"), 50);
  EXPECT_EQ(Int("fbLoginDone"), 0);
  // The two attribute reads came after the refused call, so a push caused by it would have been
  // read on the way and kept in others.
  EXPECT_TRUE(c->others.empty());
  // The token is made for the same login that the bind request names, with the social secret that
  // TestSettings gives a server.
  const std::string token = SocialToken(kSocialSecret, "fb-3");
  // loginInt and authInt are the account's own credentials, which tie the social login to this
  // account.
  ASSERT_EQ(Code(c->Request("auth.bind", TrelkObject{{"ckey", kClientKey},
                                                     {"provider", "fb"},
                                                     {"login", "fb-3"},
                                                     {"auth", token},
                                                     {"loginInt", account.uid},
                                                     {"authInt", account.password}})),
            "ok");

  // Send and Read are used here because Request would put a push that came too early into others
  // and hide the wrong order.
  const std::int32_t id = c->Send("logic.incVar", TrelkObject{{"name", "fb_login"}});
  auto reply = c->Read();
  // Read gives null when the connection ended or its time limit ran out, so the reply is checked
  // before its use.
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->SafeGetValue<std::int32_t>("id", 0), id) << "the reply comes before its push";
  EXPECT_EQ(Data(reply)->SafeGetValue<std::string>("name", ""), "fb_login");
  auto push = c->Read();
  ASSERT_TRUE(push);
  EXPECT_EQ(push->SafeGetValue<std::string>("t", ""), "logic.exitNode");
  // Pushes carry id 0 while Send numbers its requests from 1, so ReadReply cannot take a push for
  // a reply.
  EXPECT_EQ(push->SafeGetValue<std::int32_t>("id", -1), 0);
  EXPECT_EQ(Data(push)->SafeGetValue<std::int32_t>("id", 0), 101);
  EXPECT_EQ(Data(push)->SafeGetValue<std::int32_t>("treeID", 0), 1);
  EXPECT_NE(Data(push)->SafeGetValue("results").AsList(), nullptr);
  // The 50 of a new account plus 20 for this node.
  EXPECT_EQ(Int("hardMoney"), 70);
  EXPECT_EQ(Int("fbLoginDone"), 1);

  // Paying twice would make it 90. The attribute read that follows also collects any push the
  // repeat had caused.
  c->Request("logic.incVar", TrelkObject{{"name", "fb_login"}});
  EXPECT_EQ(Int("hardMoney"), 70) << "a repeat changes nothing";
  EXPECT_TRUE(c->others.empty()) << "and pushes nothing";
}

TEST_F(ProfileTest, TimedOutNodeMovesOnBeforeItIsReportedAndTimersNeverReadZero) {
  c->Request("logic.get", TrelkObject{{"noDump", false}});
  // One second before the end, 172800 - 172799 leaves 1, the lowest value a running timer shows.
  now += 172800 - 1;
  auto trees = Data(c->Request("logic.get", TrelkObject{{"noDump", false}}))->SafeGetValue("logic").AsList();
  auto vars = (*trees)[1].AsObject()->SafeGetValue("node").AsObject()->SafeGetValue("vars").AsList();
  EXPECT_EQ((*vars)[1].AsObject()->SafeGetValue<std::int32_t>("value", 0), 1);
  // The moment of the end already belongs to the next node: the timer is not reported as 0, the
  // tree has moved on to node 302.
  now += 1;
  // Read by hand to check the order. The reply already shows the new node, and the push about the
  // old one follows it.
  const std::int32_t id = c->Send("logic.get", TrelkObject{{"noDump", false}});
  auto reply = c->Read();
  ASSERT_EQ(reply->SafeGetValue<std::int32_t>("id", 0), id);
  trees = Data(reply)->SafeGetValue("logic").AsList();
  EXPECT_EQ((*trees)[1].AsObject()->SafeGetValue("node").AsObject()->SafeGetValue<std::int32_t>("id", 0), 302);
  auto push = c->Read();
  EXPECT_EQ(push->SafeGetValue<std::string>("t", ""), "logic.exitNode");
  EXPECT_EQ(Int("hardMoney"), 50) << "a timed-out offer pays nothing";
}

TEST_F(ProfileTest, ProfileActionsCheckTheirInput) {
  struct Case {
    TrelkObject data;
    std::string code;
  };
  // The accepted name and the accepted avatar stand before their refused rows, so each refusal has
  // a stored value it could spoil. A name of spaces counts as empty because it is trimmed first.
  const std::vector<Case> cases = {
      {{{"name", "  Drifter  "}, {"actionID", "user.setName"}}, "ok"},
      {{{"name", ""}, {"actionID", "user.setName"}}, "wrongName"},
      {{{"name", "   "}, {"actionID", "user.setName"}}, "wrongName"},
      {{{"name", std::string(21, 'a')}, {"actionID", "user.setName"}}, "wrongName"},
      {{{"name", "tab\there"}, {"actionID", "user.setName"}}, "wrongName"},
      {{{"avatarID", 3}, {"actionID", "user.setAvatar"}}, "ok"},
      {{{"avatarID", -1}, {"actionID", "user.setAvatar"}}, "wrongValue"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(Code(c->Request("action.run", k.data)), k.code) << k.data.ToJSONString();
  // The refused -1 came after the accepted 3 and must not have replaced it.
  EXPECT_EQ(Int("avatarID"), 3);
  // The login reply carries the name, so a second login shows what was kept after the refused
  // attempts.
  auto again = Connect();
  auto login = Login(*again, account);
  EXPECT_EQ(Data(login)->SafeGetValue<std::string>("name", ""), "Drifter") << "trimmed, and the refused names kept it";
}

TEST_F(ProfileTest, TutorialFinishRaisesLevelsWithPushesOncePerAccount) {
  // Levels begin at 0, 100, 250: 260 experience is level 3, but the cap of a
  // tutorial finish is 200, so level 2.
  const std::int32_t id = c->Send("action.run", TrelkObject{{"exp", 260}, {"actionID", "tutorial.finish"}});
  auto reply = c->Read();
  ASSERT_EQ(reply->SafeGetValue<std::int32_t>("id", 0), id);
  EXPECT_EQ(Code(reply), "ok");
  auto push = c->Read();
  ASSERT_TRUE(push);
  EXPECT_EQ(push->SafeGetValue<std::string>("t", ""), "user.level");
  EXPECT_EQ(Data(push)->SafeGetValue<std::int32_t>("level", 0), 2);
  auto reward = Data(push)->SafeGetValue("reward").AsObject();
  ASSERT_TRUE(reward);
  EXPECT_EQ(reward->SafeGetValue<std::string>("type", ""), "chest");
  EXPECT_NE(reward->SafeGetValue("rewards").AsList(), nullptr);
  // The amount is taken from the push and not fixed here, so the balance below is checked against
  // what the player was told.
  const std::int32_t soft = reward->SafeGetValue<std::int32_t>("softMoney", 0);
  EXPECT_EQ(Int("exp"), 200);
  EXPECT_EQ(Int("level"), 2);
  EXPECT_EQ(Int("softMoney"), 500 + soft) << "the reward is credited when pushed";

  // The repeat reports more experience than the first call, so a server that stored or added it
  // would be seen in the exp below.
  EXPECT_EQ(Code(c->Request("action.run", TrelkObject{{"exp", 400}, {"actionID", "tutorial.finish"}})),
            "alreadyFinished");
  EXPECT_EQ(Int("exp"), 200);
  EXPECT_TRUE(c->others.empty());

  // Level 2 opens the tree that requires it.
  auto trees = Data(c->Request("logic.get", TrelkObject{{"noDump", false}}))->SafeGetValue("logic").AsList();
  // At level 1 the same request listed two trees. The third one joins them, and the list is in the
  // order of the ids.
  std::vector<std::int32_t> ids;
  for (const auto& t : *trees) ids.push_back(t.AsObject()->SafeGetValue<std::int32_t>("id", 0));
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace game_server::testing
