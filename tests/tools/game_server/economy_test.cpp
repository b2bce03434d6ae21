// Chests, cars, the shop, energy and the debug actions: each action family
// as a table of steps with the exact codes, a refusal never changing what is
// stored, and the timers driven by the test's clock.

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "server_fixture.h"

namespace game_server::testing {
namespace {

using server_client::TrelkList;
using server_client::TrelkValue;

// Test mode is what lets the debug actions through; LiveModeTest below uses the plain settings to
// show them refused.
ServerSettings TestModeSettings() {
  ServerSettings s = TestSettings();
  s.testMode = true;
  return s;
}

// Each test gets a server and one fresh account. State is prepared through Seed, which writes to
// the store directly, while actions and checks go through the protocol, so a check sees what a
// client would see.
class EconomyTest : public GameServerTest {
 protected:
  // The settings are a parameter because the server is made in the base constructor; a derived
  // fixture has to choose them before that. Tests on this class itself get the default.
  explicit EconomyTest(ServerSettings s = TestModeSettings()) : GameServerTest(std::move(s)) {
    c = Connect();
    account = RegisterAndLogIn(*c);
  }

  // Takes the parameters by value and adds the action id to its own copy, so a step's parameters
  // stay as written in its table.
  TrelkObjectPtr Run(const std::string& action, TrelkObject params = {}) {
    params.Set("actionID", action);
    return c->Request("action.run", std::move(params));
  }
  // Turns the reply's list of key and val records into a map. It asks the server on each call, so
  // values that depend on the clock, such as energy, are current.
  std::map<std::string, std::int64_t> Attributes() {
    std::map<std::string, std::int64_t> out;
    auto list = Data(c->Request("attr.getAll"))->SafeGetValue("data").AsList();
    for (const auto& e : *list) out[e.AsObject()->SafeGetValue<std::string>("key", "")] = AsInt((*e.AsObject())["val"]);
    return out;
  }
  // A key the server did not send reads as 0, so a check against 0 does not tell a missing
  // attribute from an empty one.
  std::int64_t Attr(const std::string& key) { return Attributes()[key]; }
  // Everything the account holds, as text, to show that a refusal changed
  // nothing.
  std::string Snapshot() {
    // The map keeps its keys sorted, so equal attributes give equal text. Car and chest replies
    // hold remaining times, so two snapshots compare equal only if the clock stood still between
    // them.
    std::string out;
    for (const auto& [k, v] : Attributes()) out += k + "=" + std::to_string(v) + ";";
    out += Data(Run("car.get"))->ToJSONString();
    out += Data(Run("chest.get"))->ToJSONString();
    return out;
  }
  // Runs on the server's thread, inside no request.
  void Seed(const std::function<void(AccountStore&)>& fn) {
    // Callers use results right after this returns, as AddChest does with its id, so it relies on
    // WithLogic having run the function by then. The empty list sends no message to the client.
    server.WithLogic([&](GameLogic& logic) {
      fn(logic.Store());
      return std::vector<Outgoing>{};
    });
  }
  // Sets the value directly, with no price or limit applied. Tests use it to place a balance
  // exactly at a price or one below it.
  void SetAttr(const std::string& key, std::int64_t v) { Seed([&](AccountStore& s) { s.SetAttribute(account.id, key, v); }); }
  // Returns the id of this one chest, which the chest actions take as chestID; item is the chest's
  // table entry, and several chests may share it.
  std::int64_t AddChest(std::int32_t item) {
    std::int64_t id = 0;
    Seed([&](AccountStore& s) { id = s.AddChest(account.id, item); });
    return id;
  }
  void AddItem(ItemKind kind, std::int32_t item, std::int64_t n) {
    Seed([&](AccountStore& s) { s.AddItem(account.id, kind, item, n); });
  }
  // Fetches the cars anew on each call, so a pointer kept from before an action shows the old
  // state. The index must be below the number of owned cars; a new account has one, at 0.
  TrelkObjectPtr Car(std::int32_t index = 0) {
    return (*Data(Run("car.get"))->SafeGetValue("cars").AsList())[static_cast<std::size_t>(index)].AsObject();
  }
  std::int32_t CarId(std::int32_t index = 0) { return Car(index)->SafeGetValue<std::int32_t>("id", 0); }
  // Slots count from 1 and the list from 0, so slot 3 is element 2. It looks at the first car
  // only.
  TrelkObjectPtr Part(std::int32_t slot) {
    return (*Car()->SafeGetValue("parts").AsList())[static_cast<std::size_t>(slot - 1)].AsObject();
  }
  // The list is "materials" or "blueprints". An item that is not in it counts as 0, which is also
  // how a used-up stack reads.
  std::int64_t Held(const char* list, std::int32_t item) {
    auto held = Data(Run("car.get"))->SafeGetValue(list).AsList();
    for (const auto& e : *held)
      if (e.AsObject()->SafeGetValue<std::int32_t>("itemID", 0) == item) return AsInt((*e.AsObject())["amount"]);
    return 0;
  }
  // Null past the end of the list, which the tests use to show that a place is empty.
  TrelkObjectPtr Chest(std::size_t index) {
    auto list = Data(Run("chest.get"))->SafeGetValue("list").AsList();
    return index < list->size() ? (*list)[index].AsObject() : nullptr;
  }

  // One step of a family's table: the code it must get; a refusal must
  // leave everything as it was.
  struct Step {
    // The first text only labels a failure; the second is the action id.
    std::string what, action;
    TrelkObject params;
    std::string code;
  };
  void RunSteps(const std::vector<Step>& steps) {
    for (const auto& s : steps) {
      // Taken only for steps that should be refused, since a snapshot costs three requests and a
      // successful step is meant to change things.
      const std::string before = s.code == "ok" ? "" : Snapshot();
      auto reply = Run(s.action, s.params);
      EXPECT_EQ(Code(reply), s.code) << s.what;
      // The reply names its action for refusals too, so this is checked whatever the code.
      EXPECT_EQ(Data(reply)->SafeGetValue<std::string>("actionID", ""), s.action) << s.what;
      if (s.code != "ok") {
        EXPECT_EQ(Snapshot(), before) << s.what << ": a refusal stored something";
      }
    }
  }

  std::unique_ptr<ProtocolClient> c;
  Account account;
};

// ---- chests ----

TEST_F(EconomyTest, ChestActionsRefuseTheWrongStateAndShortMoney) {
  // The order of adding is the order of the list: the wood chest is Chest(0) and the silver one
  // Chest(1) below.
  const std::int32_t first = static_cast<std::int32_t>(AddChest(1));   // wood, 15 minutes
  const std::int32_t second = static_cast<std::int32_t>(AddChest(2));  // silver, 60 minutes
  // One below the wood chest's skip price of 3, and also below the shop chest's 10, so one balance
  // serves both money refusals.
  SetAttr("hardMoney", 2);
  // The steps share one account and their order counts. Up to the first "ok" both chests are
  // locked; after it the wood chest is unlocking, so the same action meets a different state.
  RunSteps({
      {"a chest of nobody", "chest.unlock", {{"chestID", 999}}, "wrongState"},
      {"an id of the wrong kind", "chest.unlock", {{"chestID", "1"}}, "badRequest"},
      {"no id", "chest.unlock", {}, "badRequest"},
      {"a locked chest does not open", "chest.open", {{"chestID", first}}, "wrongState"},
      {"nothing unlocks, so no ad boost", "chest.boostAds", {}, "wrongState"},
      {"skipping a wood chest costs 3", "chest.boostHard", {{"chestID", first}}, "notEnoughHardMoney"},
      {"the first unlock starts", "chest.unlock", {{"chestID", first}}, "ok"},
      {"one chest unlocks at a time", "chest.unlock", {{"chestID", second}}, "wrongState"},
      {"an unlocking chest does not start again", "chest.unlock", {{"chestID", first}}, "wrongState"},
      {"an unlocking chest does not open", "chest.open", {{"chestID", first}}, "wrongState"},
      {"no full-slot chest is pending", "chest.openTemp", {}, "wrongState"},
      {"no consolation is pending", "chest.openLose", {}, "wrongState"},
      {"a chest the shop does not sell at level 1", "chest.buy", {{"id", 5}}, "wrongValue"},
      {"a shop chest costs 10", "chest.buy", {{"id", 1}}, "notEnoughMoney"},
  });
  // 900 s left at 10 an hour rounds up to 3.
  SetAttr("hardMoney", 3);
  // The first step takes the balance to 0, yet the second answers wrongState: the state is judged
  // before the price.
  RunSteps({{"the skip price is the popup's", "chest.boostHard", {{"chestID", first}}, "ok"},
            {"an open chest is not skipped again", "chest.boostHard", {{"chestID", first}}, "wrongState"}});
  EXPECT_EQ(Attr("hardMoney"), 0);
  EXPECT_TRUE(Chest(0)->SafeGetValue<bool>("isOpen", false));
  // The open chest no longer blocks the next unlock; the ad finishes it.
  RunSteps({{"the next unlock", "chest.unlock", {{"chestID", second}}, "ok"},
            {"the ad finishes the unlocking one", "chest.boostAds", {}, "ok"}});
  // The clock has not moved since the unlock, so the ad alone covered the silver chest's whole 60
  // minutes.
  EXPECT_TRUE(Chest(1)->SafeGetValue<bool>("isOpen", false));
}

TEST_F(EconomyTest, AnUnlockCompletesOnTheClockAndOpeningMovesTheLaterChestsUp) {
  const std::int32_t wood = static_cast<std::int32_t>(AddChest(1));
  const std::int32_t silver = static_cast<std::int32_t>(AddChest(2));
  auto reply = Run("chest.unlock", {{"chestID", wood}});
  ASSERT_EQ(Code(reply), "ok");
  auto chest = Data(reply)->SafeGetValue("chest").AsObject();
  EXPECT_EQ(chest->SafeGetValue<std::int32_t>("id", 0), wood);
  // The default is the opposite of what is expected, here and in the checks below, so a reply
  // without the field fails as well.
  EXPECT_FALSE(chest->SafeGetValue<bool>("isOpen", true));
  EXPECT_EQ(AsInt((*chest)["timeLeft"]), 15 * 60);

  // Tests both sides of the limit: after 899 of 900 seconds one is left and the chest is closed;
  // with one more, none is left and it is open.
  now += 15 * 60 - 1;
  EXPECT_FALSE(Chest(0)->SafeGetValue<bool>("isOpen", true));
  EXPECT_EQ(AsInt((*Chest(0))["timeLeft"]), 1);
  now += 1;
  EXPECT_TRUE(Chest(0)->SafeGetValue<bool>("isOpen", false));
  EXPECT_EQ(AsInt((*Chest(0))["timeLeft"]), 0);

  // Read before opening, so that the difference afterwards is the chest's gain alone.
  const auto soft = Attr("softMoney");
  auto opened = Run("chest.open", {{"chestID", wood}});
  ASSERT_EQ(Code(opened), "ok");
  auto d = Data(opened);
  // A wood chest: 50..100 soft, two grade-1 materials and two blueprints
  // for sure; the amounts are the gains.
  const auto gained = AsInt((*d)["softMoney"]);
  EXPECT_GE(gained, 50);
  EXPECT_LE(gained, 100);
  EXPECT_EQ(Attr("softMoney"), soft + gained);
  // Totals are kept per type while each entry is compared with the stock. The held amount equals
  // the reward only because the account held none of these items before.
  std::int64_t materials = 0, blueprints = 0;
  for (const auto& e : *d->SafeGetValue("rewards").AsList()) {
    auto m = e.AsObject();
    const auto type = m->SafeGetValue<std::string>("type", "");
    const auto id = m->SafeGetValue<std::int32_t>("id", 0);
    const auto amount = AsInt((*m)["amount"]);
    (type == "material" ? materials : blueprints) += amount;
    EXPECT_EQ(Held(type == "material" ? "materials" : "blueprints", id), amount) << type << " " << id << " is credited";
  }
  // Two materials are certain and more may be rolled, so this is a lower bound, while the
  // blueprints are exact.
  EXPECT_GE(materials, 2);
  EXPECT_EQ(blueprints, 2);
  EXPECT_EQ(Code(Run("chest.open", {{"chestID", wood}})), "wrongState") << "an opened chest is gone";
  ASSERT_NE(Chest(0), nullptr);
  EXPECT_EQ(Chest(0)->SafeGetValue<std::int32_t>("id", 0), silver) << "the later chest moved up";
  EXPECT_EQ(Chest(1), nullptr);
}

TEST_F(EconomyTest, ThePendingChestsOpenOnceAndTheShopChestIsCreditedAtOnce) {
  // One pending record serves both actions: item 2, the silver chest, waits for chest.openTemp,
  // and the flag allows chest.openLose once.
  Seed([&](AccountStore& s) { s.SetPending(account.id, {2, true}); });
  SetAttr("hardMoney", 9);
  // A silver chest's full-slot price: 60 minutes at 10 an hour.
  RunSteps({{"short of the full-slot price", "chest.openTemp", {}, "notEnoughMoney"}});
  SetAttr("hardMoney", 10);
  // The first step spends all 10, so the consolation opens with a balance of 0 and costs nothing.
  // Each repeat is refused because its part of the record is used up.
  RunSteps({{"the full-slot chest", "chest.openTemp", {}, "ok"},
            {"it opens once", "chest.openTemp", {}, "wrongState"},
            {"the consolation", "chest.openLose", {}, "ok"},
            {"it opens once", "chest.openLose", {}, "wrongState"}});
  // Exactly the shop chest's price, so the balance must end at 0.
  SetAttr("hardMoney", 10);
  const auto soft = Attr("softMoney");
  auto bought = Run("chest.buy", {{"id", 1}});
  ASSERT_EQ(Code(bought), "ok");
  auto rewards = Data(bought)->SafeGetValue("chestRewards").AsObject();
  ASSERT_NE(rewards, nullptr);
  EXPECT_EQ(rewards->SafeGetValue<std::string>("type", ""), "chest");
  EXPECT_EQ(rewards->SafeGetValue<std::int32_t>("id", 0), 1);
  EXPECT_EQ(Attr("softMoney"), soft + AsInt((*rewards)["softMoney"]));
  EXPECT_EQ(Attr("hardMoney"), 0);
  EXPECT_EQ(Chest(0), nullptr) << "a shop chest takes no slot";
}

// Each roll starts its own server with its own account, so nothing carries over from one to the
// next and the seed is the only input that differs.
TEST(EconomySeedTest, TheSameSeedRollsTheSameContents) {
  auto roll = [](std::uint64_t seed) {
    ServerSettings s = TestSettings();
    s.seed = seed;
    // A fixed clock keeps the time from differing between two rolls with the same seed.
    GameServer server(s, [] { return std::int64_t{1'800'000'000}; });
    server.Start();
    ProtocolClient c(server.Port());
    const Account a = RegisterAndLogIn(c);
    server.WithLogic([&](GameLogic& logic) {
      logic.Store().SetAttribute(a.id, "hardMoney", 1000);
      return std::vector<Outgoing>{};
    });
    std::string out;
    // Three chests are joined into one text, which makes it much less likely that two different
    // seeds happen to give the same result.
    for (int i = 0; i < 3; ++i)
      out += Data(c.Request("action.run", TrelkObject{{"id", 4}, {"actionID", "chest.buy"}}))->ToJSONString();
    return out;
  };
  EXPECT_EQ(roll(7), roll(7));
  EXPECT_NE(roll(7), roll(8));
}

// ---- cars ----

TEST_F(EconomyTest, CarActionsRefuseTheWrongStateAndShortMoney) {
  // The id of the account's own car, given by the server. It is not the table id 11 that one of
  // the steps sends.
  const std::int32_t car = CarId();
  RunSteps({
      {"no materials for slot 1", "car.insertMaterial", {{"carID", car}, {"slotID", 1}, {"isHard", false}}, "wrongState"},
      {"slot 4 does not exist", "car.insertMaterial", {{"carID", car}, {"slotID", 4}, {"isHard", false}}, "wrongValue"},
      {"slot 0 does not exist", "car.insertMaterial", {{"carID", car}, {"slotID", 0}, {"isHard", false}}, "wrongValue"},
      {"a car of nobody", "car.insertMaterial", {{"carID", car + 1}, {"slotID", 1}, {"isHard", false}}, "wrongState"},
      {"a table id is no owned car", "car.insertMaterial", {{"carID", 11}, {"slotID", 1}, {"isHard", false}}, "wrongState"},
      {"isHard of the wrong kind", "car.insertMaterial", {{"carID", car}, {"slotID", 1}, {"isHard", 1}}, "badRequest"},
      {"nothing installs, so no boost", "car.boostMaterialHard", {{"carID", car}, {"slotID", 1}}, "wrongState"},
      {"nothing installs, so no ad", "car.boostMaterialAds", {{"carID", car}, {"slotID", 1}}, "wrongState"},
      {"parts missing for an upgrade", "car.upgrade", {{"carID", car}, {"isHard", false}}, "wrongState"},
      {"no upgrade runs", "car.boostUpgradeHard", {{"carID", car}}, "wrongState"},
      {"no upgrade runs, so no ad", "car.boostUpgradeAds", {{"carID", car}}, "wrongState"},
  });
  // Exactly what one fitting uses: the stock reads 0 after it starts.
  AddItem(ItemKind::Material, 1, 3);
  // One below the price of 100. The materials are there now, so the money is what refuses the
  // fitting.
  SetAttr("softMoney", 99);
  RunSteps({{"fitting costs 100 soft", "car.insertMaterial", {{"carID", car}, {"slotID", 1}, {"isHard", false}},
             "notEnoughMoney"}});
  SetAttr("softMoney", 100);
  // With nothing to pay with, even the lowest skip price of 1 is refused.
  SetAttr("hardMoney", 0);
  RunSteps({{"the fitting starts", "car.insertMaterial", {{"carID", car}, {"slotID", 1}, {"isHard", false}}, "ok"},
            {"a fitting slot takes no more", "car.insertMaterial", {{"carID", car}, {"slotID", 1}, {"isHard", false}},
             "wrongState"},
            {"the hard skip costs at least 1", "car.boostMaterialHard", {{"carID", car}, {"slotID", 1}},
             "notEnoughMoney"}});
  EXPECT_EQ(Held("materials", 1), 0) << "the materials were used";
  EXPECT_EQ(Attr("softMoney"), 0);
  // The states seen in these tests are 0 for an empty slot, 1 while fitting and 2 when fitted.
  EXPECT_EQ(AsInt((*Part(1))["materialState"]), 1);
  SetAttr("hardMoney", 1);
  RunSteps({{"a 60 s fitting skips for 1", "car.boostMaterialHard", {{"carID", car}, {"slotID", 1}}, "ok"}});
  EXPECT_EQ(AsInt((*Part(1))["materialState"]), 2);
  EXPECT_EQ(Attr("hardMoney"), 0);
}

TEST_F(EconomyTest, AFittingCompletesWithOneSecondOfGraceAndAnUpgradeCompletesOnTheClock) {
  const std::int32_t car = CarId();
  // Material 1 goes into slot 1, 2 into slot 2 and 3 into slot 3, each needing three, so this
  // stock covers one fitting per slot.
  for (std::int32_t m : {1, 2, 3}) AddItem(ItemKind::Material, m, 3);
  SetAttr("softMoney", 100000);
  ASSERT_EQ(Code(Run("car.insertMaterial", {{"carID", car}, {"slotID", 1}, {"isHard", false}})), "ok");
  EXPECT_EQ(AsInt((*Part(1))["materialTimeLeft"]), 60);
  // 60 - 58 leaves 2 seconds and the part is still fitting. The next second leaves 1, which
  // already counts as fitted, so the state changes at 59 seconds and not at 60.
  now += 58;
  EXPECT_EQ(AsInt((*Part(1))["materialState"]), 1) << "two seconds left";
  EXPECT_EQ(AsInt((*Part(1))["materialTimeLeft"]), 2);
  now += 1;
  EXPECT_EQ(AsInt((*Part(1))["materialState"]), 2) << "the client asks with one second left";
  // The ad takes 1800 s off, more than the fitting has left.
  ASSERT_EQ(Code(Run("car.insertMaterial", {{"carID", car}, {"slotID", 2}, {"isHard", false}})), "ok");
  ASSERT_EQ(Code(Run("car.boostMaterialAds", {{"carID", car}, {"slotID", 2}})), "ok");
  EXPECT_EQ(AsInt((*Part(2))["materialState"]), 2);
  // Paid in hard money, the fitting takes the balance from 1 to 0 and goes straight to state 2,
  // with no waiting state between.
  SetAttr("hardMoney", 1);
  ASSERT_EQ(Code(Run("car.insertMaterial", {{"carID", car}, {"slotID", 3}, {"isHard", true}})), "ok");
  EXPECT_EQ(AsInt((*Part(3))["materialState"]), 2) << "a hard fitting is done at once";
  EXPECT_EQ(Attr("hardMoney"), 0);

  // Grade 2 needs 15 blueprints and 2000 soft, and takes 300 s.
  AddItem(ItemKind::Blueprint, 11, 14);
  RunSteps({{"one blueprint short", "car.upgrade", {{"carID", car}, {"isHard", false}}, "wrongState"}});
  AddItem(ItemKind::Blueprint, 11, 1);
  // Read after the three fittings, so the drop measured below is the upgrade's price alone.
  const auto soft = Attr("softMoney");
  RunSteps({{"the upgrade starts", "car.upgrade", {{"carID", car}, {"isHard", false}}, "ok"},
            {"one upgrade at a time", "car.upgrade", {{"carID", car}, {"isHard", false}}, "wrongState"},
            {"no fitting while upgrading", "car.insertMaterial", {{"carID", car}, {"slotID", 1}, {"isHard", false}},
             "wrongState"}});
  EXPECT_EQ(Attr("softMoney"), soft - 2000);
  EXPECT_EQ(Held("blueprints", 11), 0);
  EXPECT_EQ(AsInt((*Car())["upgradeTimeLeft"]), 300);
  // Runs one server tick, then sends a request whose reply serves as a marker: pushes that arrive
  // ahead of it are gathered in others. The user.pveKeys among them are counted, and the list is
  // cleared so that the next call counts only new ones.
  auto refreshes = [&] {
    server.WithLogic([](GameLogic& logic) { return logic.Tick(); });
    c->Request("badge.get");
    const auto n = std::count_if(c->others.begin(), c->others.end(), [](const TrelkObjectPtr& m) {
      return m->SafeGetValue<std::string>("t", "") == "user.pveKeys";
    });
    c->others.clear();
    return n;
  };
  // An upgrade gets no second of grace, unlike a fitting: with 299 of 300 seconds gone nothing is
  // pushed and the grade is still 1.
  now += 299;
  EXPECT_EQ(refreshes(), 0);
  EXPECT_EQ(AsInt((*Car())["grade"]), 1);
  now += 1;
  // The client asks nothing when its countdown ends; the push makes it.
  EXPECT_EQ(refreshes(), 1);
  auto upgraded = Car();
  EXPECT_EQ(AsInt((*upgraded)["grade"]), 2);
  EXPECT_EQ(AsInt((*upgraded)["upgradeTimeLeft"]), 0);
  EXPECT_EQ(AsInt((*upgraded)["visualAccel"]), 56) << "the stats of the new grade";
  for (std::int32_t slot = 1; slot <= 3; ++slot) {
    EXPECT_EQ(AsInt((*Part(slot))["materialState"]), 0) << "the new grade's parts start empty";
    // The new grade brings its own part items: 1121, 1122 and 1123 for slots 1 to 3.
    EXPECT_EQ(AsInt((*Part(slot))["itemID"]), 1120 + slot);
  }
}

// Only the skip is of interest, so the fitted parts, the 15 blueprints and the 2000 soft money are
// written to the store instead of being earned through actions.
TEST_F(EconomyTest, AnUpgradeSkipCostsOnePerMinuteLeft) {
  const std::int32_t car = CarId();
  Seed([&](AccountStore& s) {
    // State 2 is a fitted part; all three slots need it before car.upgrade is accepted.
    for (int slot = 1; slot <= 3; ++slot) s.SetPart(car, slot, 2, 0);
    s.AddItem(account.id, ItemKind::Blueprint, 11, 15);
    s.SetAttribute(account.id, "softMoney", 2000);
  });
  ASSERT_EQ(Code(Run("car.upgrade", {{"carID", car}, {"isHard", false}})), "ok");
  // One second more than two full minutes is left on purpose. Integer division drops the
  // remainder, so the price is 2; rounding up, as the chest skip does when 2.5 becomes 3, would
  // ask for 3 and refuse the balance of 2 below.
  now += 179;
  // 121 s left: 121 / 60 = 2.
  SetAttr("hardMoney", 1);
  RunSteps({{"short of 2", "car.boostUpgradeHard", {{"carID", car}}, "notEnoughMoney"}});
  SetAttr("hardMoney", 2);
  RunSteps({{"the skip", "car.boostUpgradeHard", {{"carID", car}}, "ok"}});
  EXPECT_EQ(AsInt((*Car())["grade"]), 2);
  EXPECT_EQ(Attr("hardMoney"), 0);
}

TEST_F(EconomyTest, ACarPurchaseTellsServerIdsFromTableIds) {
  const std::int32_t owned = CarId();
  // One short of the ten needed. The money is already enough, so the last step of the first table
  // is refused for the blueprint alone.
  AddItem(ItemKind::Blueprint, 12, 9);
  SetAttr("softMoney", 1000);
  // The two codes separate the cases: wrongState for a car that is known but cannot be bought now,
  // wrongValue for an id that names no car on sale.
  RunSteps({
      {"an owned server car", "car.buy", {{"carID", owned}, {"isHard", false}}, "wrongState"},
      {"the table id of an owned car", "car.buy", {{"carID", 11}, {"isHard", false}}, "wrongState"},
      {"no such car", "car.buy", {{"carID", 99}, {"isHard", false}}, "wrongValue"},
      {"a server id of no one's car", "car.buy", {{"carID", owned + 7}, {"isHard", false}}, "wrongValue"},
      {"a negative id", "car.buy", {{"carID", -12}, {"isHard", false}}, "wrongValue"},
      {"one blueprint short", "car.buy", {{"carID", 12}, {"isHard", false}}, "wrongState"},
  });
  // 9 + 1 makes the ten blueprints, so from here on only the money can refuse the purchase.
  AddItem(ItemKind::Blueprint, 12, 1);
  SetAttr("softMoney", 999);
  RunSteps({{"assembly costs 1000", "car.buy", {{"carID", 12}, {"isHard", false}}, "notEnoughMoney"}});
  SetAttr("softMoney", 1000);
  // The purchase leaves no money and no blueprints. Buying again answers wrongState, not
  // notEnoughMoney, so the price is not what refuses it.
  RunSteps({{"the assembly", "car.buy", {{"carID", 12}, {"isHard", false}}, "ok"},
            {"once", "car.buy", {{"carID", 12}, {"isHard", false}}, "wrongState"}});
  // The new car is listed after the one the account started with.
  auto bought = Car(1);
  EXPECT_EQ(AsInt((*bought)["itemID"]), 12);
  EXPECT_EQ(AsInt((*bought)["grade"]), 1);
  EXPECT_GE(AsInt((*bought)["id"]), 100000) << "a new server id never looks like a table id";
  EXPECT_NE(AsInt((*bought)["id"]), owned);
  EXPECT_EQ(Held("blueprints", 12), 0);

  // Another player's car is not this player's.
  auto other = Connect();
  // A second account on its own connection; the first one stays logged in on c and makes the
  // attempt below.
  RegisterAndLogIn(*other);
  auto theirs = Data(other->Request("action.run", TrelkObject{{"actionID", "car.get"}}))->SafeGetValue("cars").AsList();
  const auto theirId = (*theirs)[0].AsObject()->SafeGetValue<std::int32_t>("id", 0);
  // Missing materials would also answer wrongState, so they are supplied to leave the car's owner
  // as the cause.
  AddItem(ItemKind::Material, 1, 3);
  RunSteps({{"another player's car", "car.insertMaterial", {{"carID", theirId}, {"slotID", 1}, {"isHard", false}},
             "wrongState"}});
}

// ---- shop and energy ----

TEST_F(EconomyTest, MoneyConvertTakesOnlyAnOffersOwnAmount) {
  // Between two offers: enough for the one of 50, too little for the one of 100.
  SetAttr("hardMoney", 60);
  SetAttr("softMoney", 0);
  // Two kinds of refusal: a readable number that matches no offer is wrongValue, while a text or a
  // number that does not fit 32 bits is badRequest.
  RunSteps({
      {"a negative amount", "money.convert", {{"hardMoney", -10}}, "wrongValue"},
      {"nothing", "money.convert", {{"hardMoney", 0}}, "wrongValue"},
      {"an amount that is no offer", "money.convert", {{"hardMoney", 11}}, "wrongValue"},
      {"an amount as text", "money.convert", {{"hardMoney", "10"}}, "badRequest"},
      {"an amount beyond 32 bits", "money.convert", {{"hardMoney", std::int64_t{1} << 40}}, "badRequest"},
      {"an offer above the balance", "money.convert", {{"hardMoney", 100}}, "notEnoughMoney"},
  });
  // 60 - 50 leaves 10, which differs from the amount sent, so the reply cannot pass by echoing the
  // request.
  auto reply = Run("money.convert", {{"hardMoney", 50}});
  ASSERT_EQ(Code(reply), "ok");
  EXPECT_EQ(AsInt((*Data(reply))["hardMoney"]), 10) << "the new balances, not the amounts";
  EXPECT_EQ(AsInt((*Data(reply))["softMoney"]), 5500);
  EXPECT_EQ(Attr("hardMoney"), 10);
  EXPECT_EQ(Attr("softMoney"), 5500);
}

TEST_F(EconomyTest, VipAndEnergyPurchases) {
  // One below the seven-day price of 140, but enough for the two purchases that follow, at 20 and
  // 60.
  SetAttr("hardMoney", 139);
  RunSteps({
      {"two days is no offer", "vip.buy", {{"amount", 2}}, "wrongValue"},
      {"no days", "vip.buy", {{"amount", 0}}, "wrongValue"},
      {"seven days cost 140", "vip.buy", {{"amount", 7}}, "notEnoughHardMoney"},
  });
  auto reply = Run("vip.buy", {{"amount", 1}});
  ASSERT_EQ(Code(reply), "ok");
  EXPECT_EQ(AsInt((*Data(reply))["vipTime"]), 86400);
  EXPECT_EQ(Attr("vipTS"), now.load());
  // One hour into the first day the second purchase leaves the start time alone and adds its days,
  // 1 + 3 = 4. A VIP that started over would move vipTS to the current time.
  now += 3600;
  ASSERT_EQ(Code(Run("vip.buy", {{"amount", 3}})), "ok");
  EXPECT_EQ(Attr("vipTS"), now.load() - 3600) << "an active VIP is extended";
  EXPECT_EQ(Attr("vipDays"), 4);
  EXPECT_EQ(Attr("hardMoney"), 139 - 20 - 60);

  SetAttr("hardMoney", 9);
  SetAttr("energy", 0);
  RunSteps({{"a point costs 10", "energy.restoreHard", {}, "notEnoughHardMoney"}});
  SetAttr("hardMoney", 10);
  // Both steps add one point. The first spends the last hard money, so the ad point is given at a
  // balance of 0.
  RunSteps({{"a bought point", "energy.restoreHard", {}, "ok"}, {"an ad point", "energy.restoreAds", {}, "ok"}});
  EXPECT_EQ(Attr("energy"), 2);
  EXPECT_EQ(Attr("hardMoney"), 0);
}

TEST_F(EconomyTest, AdsFillEnergyUpToTheMaximumAndNoFurther) {
  SetAttr("energy", 8);
  // Starting the energy clock at the present moment keeps regeneration out of the count, so the
  // points come from the ads alone.
  SetAttr("energyTS", now.load());
  // 8 + 5 would be 13, but the energy stops at 10. The ads past the maximum still answer "ok" and
  // just add nothing.
  for (int ad = 0; ad < 5; ++ad) RunSteps({{"an ad", "energy.restoreAds", {}, "ok"}});
  EXPECT_EQ(Attr("energy"), 10) << "the maximum, not 13";
  // VIP's maximum is higher, and the ads fill up to it.
  SetAttr("vipTS", now.load());
  // With VIP the limit is 15: 10 + 8 would be 18, so the last ads again add nothing.
  SetAttr("vipDays", 1);
  for (int ad = 0; ad < 8; ++ad) RunSteps({{"an ad with VIP", "energy.restoreAds", {}, "ok"}});
  EXPECT_EQ(Attr("energy"), 15);
}

TEST_F(EconomyTest, EnergyRegeneratesAsTheClientCountsIt) {
  // The client shows the next point at energyTS + R and full energy at
  // energyTS + (max - energy) * R; the server's energy must agree at both.
  constexpr std::int64_t R = 600, kMax = 10;
  const std::int64_t t0 = now;
  SetAttr("energy", 3);
  SetAttr("energyTS", t0);
  // Two and a half periods: 3 + 2 = 5 points, and the half period stays in hand because energyTS
  // moves on by two whole ones.
  now = t0 + 2 * R + R / 2;
  EXPECT_EQ(Attr("energy"), 5);
  const std::int64_t ts = Attr("energyTS");
  EXPECT_EQ(ts, t0 + 2 * R) << "energyTS moves by whole periods";
  // From t0 the next point falls at 1200 + 600 = 1800 s and full energy at 1200 + 5 * 600 = 4200
  // s. That is seven periods after the start, matching the seven points from 3 to 10.
  const std::int64_t nextPoint = ts + R, full = ts + (kMax - 5) * R;
  now = nextPoint - 1;
  EXPECT_EQ(Attr("energy"), 5);
  now = nextPoint;
  EXPECT_EQ(Attr("energy"), 6);
  now = full - 1;
  EXPECT_EQ(Attr("energy"), kMax - 1);
  now = full;
  EXPECT_EQ(Attr("energy"), kMax);
  EXPECT_EQ(Attr("energyTS"), full);
  // Five more periods pass at full energy. Neither the points nor the time may move, or the client
  // would count from a wrong start.
  now = full + 5 * R;
  EXPECT_EQ(Attr("energy"), kMax) << "no point above the maximum";
  EXPECT_EQ(Attr("energyTS"), full) << "full energy keeps its time";

  // VIP raises the maximum by vip.energy.
  SetAttr("hardMoney", 20);
  ASSERT_EQ(Code(Run("vip.buy", {{"amount", 1}})), "ok");
  // The clock is started anew at full energy, so only the ten periods added next count. They would
  // give ten points, but the raised maximum lets in five.
  SetAttr("energyTS", now);
  now += 10 * R;
  EXPECT_EQ(Attr("energy"), kMax + 5);
}

// ---- level-up rewards and the debug actions ----

TEST_F(EconomyTest, ALevelChestIsCreditedBeforeItsPush) {
  // The experience is enough to take a fresh account to level 2, which triggers the user.level
  // push examined below.
  ASSERT_EQ(Code(Run("tutorial.finish", {{"exp", 150}})), "ok");
  // Read on: the pushes follow the reply.
  auto marker = c->Request("attr.getAll");
  // Stays null if no such push came before the marker's reply, and the assertion then stops the
  // test before it is used.
  TrelkObjectPtr level;
  for (const auto& m : c->others)
    if (m->SafeGetValue<std::string>("t", "") == "user.level") level = Data(m);
  ASSERT_NE(level, nullptr);
  auto reward = level->SafeGetValue("reward").AsObject();
  EXPECT_EQ(reward->SafeGetValue<std::int32_t>("id", 0), 2) << "level 2's chest";
  auto rewards = reward->SafeGetValue("rewards").AsList();
  ASSERT_FALSE(rewards->empty()) << "the level chest carries its items";
  for (const auto& e : *rewards) {
    auto m = e.AsObject();
    const bool material = m->SafeGetValue<std::string>("type", "") == "material";
    // The stock is read after the push and equals the pushed amounts, because the account held
    // none of these items before.
    EXPECT_EQ(Held(material ? "materials" : "blueprints", m->SafeGetValue<std::int32_t>("id", 0)), AsInt((*m)["amount"]));
  }
}

TEST_F(EconomyTest, DebugActionsGiveInTestModeAndPushOnlyPushTypes) {
  // The small set gives five of each item checked here. The chests fill the list up to index 2, so
  // three of them are held.
  RunSteps({{"the small set", "debug.giveStuff", {{"isShort", true}}, "ok"}, {"the chests", "debug.giveChests", {}, "ok"}});
  EXPECT_EQ(Held("materials", 1), 5);
  EXPECT_EQ(Held("blueprints", 12), 5);
  EXPECT_NE(Chest(2), nullptr);
  EXPECT_EQ(Chest(3), nullptr) << "only the free slots are filled";
  // The data parameter is a text that must itself hold a JSON object. A list and broken JSON get
  // the same wrongValue, while a request type is refused with notAllowed although its data is
  // fine.
  RunSteps({
      {"a request type is never pushed", "debug.response", {{"type", "room.join"}, {"data", "{}"}}, "notAllowed"},
      {"data that is not an object", "debug.response", {{"type", "user.pveKeys"}, {"data", "[1]"}}, "wrongValue"},
      {"data that is no JSON", "debug.response", {{"type", "user.pveKeys"}, {"data", "{"}}, "wrongValue"},
  });
  ASSERT_EQ(Code(Run("debug.response", {{"type", "user.pveKeys"}, {"data", R"({"n":1})"}})), "ok");
  // The push follows the reply to the action that caused it, so it is the next message on the
  // connection.
  auto push = c->Read();
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(push->SafeGetValue<std::string>("t", ""), "user.pveKeys");
  EXPECT_EQ(push->SafeGetValue<std::int32_t>("id", -1), 0);
  EXPECT_EQ(Data(push)->SafeGetValue<std::int32_t>("n", 0), 1);
}

// The same fixture with a limit of two ads a day, so that the third ad is already one too many.
class AdCapTest : public EconomyTest {
 protected:
  // Static because it runs to make the base constructor's argument, before the object has members
  // to use.
  static ServerSettings Capped() {
    ServerSettings s = TestModeSettings();
    s.maxAdsPerDay = 2;
    return s;
  }
  AdCapTest() : EconomyTest(Capped()) {}
};

TEST_F(AdCapTest, RewardedAdsAreCappedPerDay) {
  SetAttr("energy", 0);
  SetAttr("energyTS", now.load());
  RunSteps({{"the first ad", "energy.restoreAds", {}, "ok"},
            {"the second ad", "energy.restoreAds", {}, "ok"},
            {"one ad too many", "energy.restoreAds", {}, "limitReached"}});
  EXPECT_EQ(Attr("energy"), 2);
  // A full 86400 seconds lands on the next day whatever time of day the test's clock started at,
  // so the daily count begins again.
  now += 86400;
  SetAttr("energyTS", now.load());
  RunSteps({{"a new day", "energy.restoreAds", {}, "ok"}});
}

// Passes the plain test settings in place of the default ones, so test mode is not switched on.
class LiveModeTest : public EconomyTest {
 protected:
  LiveModeTest() : EconomyTest(TestSettings()) {}
};

// The types and parameters are of the sort that succeed in test mode, so the mode is what refuses
// them. RunSteps also compares the account before and after, showing that nothing was given.
TEST_F(LiveModeTest, DebugActionsAreRefused) {
  RunSteps({
      {"give stuff", "debug.giveStuff", {{"isShort", false}}, "notAllowed"},
      {"give chests", "debug.giveChests", {}, "notAllowed"},
      {"a push", "debug.response", {{"type", "user.pveKeys"}, {"data", "{}"}}, "notAllowed"},
  });
}

}  // namespace
}  // namespace game_server::testing
