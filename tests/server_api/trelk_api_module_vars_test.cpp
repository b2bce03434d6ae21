/*
 * Feeds scripted "vars.getAll" replies to the variables module and reads the results back through
 * its typed properties. Fetch is the usual path: a test scripts an answer, fetches, and then
 * inspects the properties and, if wanted, the copied code and list. Property values persist
 * between replies, so several tests first load a known value and then check whether a second reply
 * changes it. The tests separate three outcomes: a value is converted and stored, a value that
 * does not convert is skipped with a warning, or an element that is no map ends the handling of
 * the reply.
 */
#include "server_api/trelk_api_module_vars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_server_peer.h"
#include "platform/engine/log.h"
#include "server_api/trelk_api.h"

namespace server_api {
namespace {

using platform::engine::LogCapture;
using platform::engine::LogLevel;

class VarsModuleTest : public testing::ApiModuleTest {
 protected:
  TrelkApiModuleVars& Vars() { return *TrelkApi::Vars(); }

  // Sends "vars.getAll" and waits for the callback; false when none came.
  bool Fetch(std::string* code = nullptr, std::vector<GameVariable>* list = nullptr) {
    // Both output pointers are optional. The flag is set after the copies, so when the function
    // returns true the caller's code and list are already filled.
    bool done = false;
    EXPECT_TRUE(Vars().GetAll([&](const std::string& c, const std::vector<GameVariable>& l) {
      if (code) *code = c;
      if (list) *list = l;
      done = true;
    }));
    return Pump([&] { return done; });
  }
};

TEST_F(VarsModuleTest, EveryKnownKeyLandsInItsTypedProperty) {
  // Every entry has a different value, so a key stored in the wrong property shows up as a wrong
  // number.
  peer.Answer("vars.getAll", "ok",
              R"({"data":[{"key":"vip.days","val":1},{"key":"vip.price","val":25},)"
              R"({"key":"user.energyRestore","val":300},{"key":"vip.price3","val":70},{"key":"vip.price7","val":150},)"
              R"({"key":"shop.energyPrice","val":5},{"key":"race.physicsTimeScale","val":1.25},)"
              R"({"key":"race.expCoefWin","val":1.5},{"key":"user.sessionLength","val":600},)"
              R"({"key":"race.chestWins","val":3},{"key":"vip.moneyBonus","val":20},)"
              R"({"key":"cards.unlockPrice","val":{"common":5}},{"key":"chest.unlockPrice","val":6},)"
              R"({"key":"race.chestConsecutiveWins","val":2},{"key":"race.expCoefLose","val":"0.5"},)"
              R"({"key":"race.collectedExpLimit","val":1000},{"key":"chest.baseSlots","val":4},)"
              R"({"key":"TimeBoostAd","val":1800},{"key":"TimeBoostHard","val":60},{"key":"energyPrice","val":8},)"
              R"({"key":"user.energy","val":"40"},{"key":"vip.energy","val":10},)"
              R"({"key":"coreProjectVersion","val":12.5},{"key":"coreProjectDeployDate","val":1700000000},)"
              R"({"key":"unknown.key","val":99}]})");
  std::string code;
  std::vector<GameVariable> list;
  ASSERT_TRUE(Fetch(&code, &list));
  EXPECT_EQ(code, "ok");
  // The list keeps the order of the reply: the 24 known keys take indexes 0 to 23 and the unknown
  // one takes 24. The map for cards.unlockPrice is the twelfth entry, hence list[11] further down.
  // Adding a key in the middle shifts these indexes.
  ASSERT_EQ(list.size(), 25u) << "unknown keys go to the callback too";
  EXPECT_EQ(list[24].key, "unknown.key");
  EXPECT_EQ(Vars().vipDays(), 1);
  EXPECT_EQ(Vars().vipPrice(), 25);
  EXPECT_EQ(Vars().userEnergyRestore(), 300);
  EXPECT_EQ(Vars().vipPrice3(), 70);
  EXPECT_EQ(Vars().vipPrice7(), 150);
  EXPECT_EQ(Vars().shopEnergyPrice(), 5);
  // The fractions 1.25, 1.5 and 0.5 have exact float forms, so plain equality is enough.
  EXPECT_EQ(Vars().racePhysicsTimeScale(), 1.25f);
  EXPECT_EQ(Vars().raceExpCoefWin(), 1.5f);
  EXPECT_EQ(Vars().userSessionLength(), 600);
  EXPECT_EQ(Vars().raceChestWins(), 3);
  EXPECT_EQ(Vars().vipMoneyBonus(), 20);
  // Checked first because two null pointers would also compare equal on the next line.
  ASSERT_TRUE(Vars().cardsUnlockPrice().AsObject());
  EXPECT_EQ(Vars().cardsUnlockPrice().AsObject(), list[11].val.AsObject()) << "the map itself";
  EXPECT_EQ(Vars().chestUnlockPrice(), 6);
  EXPECT_EQ(Vars().raceChestConsecutiveWins(), 2);
  EXPECT_EQ(Vars().raceExpCoefLose(), 0.5f) << "float from text";
  EXPECT_EQ(Vars().raceCollectedExpLimit(), 1000);
  EXPECT_EQ(Vars().chestBaseSlots(), 4);
  EXPECT_EQ(Vars().TimeBoostAd(), 1800);
  EXPECT_EQ(Vars().TimeBoostHard(), 60);
  // Here energyPrice and shop.energyPrice are separate keys, with 8 and 5, and so are user.energy
  // and vip.energy, with 40 and 10.
  EXPECT_EQ(Vars().energyPrice(), 8);
  EXPECT_EQ(Vars().userEnergy(), 40) << "integer from text";
  EXPECT_EQ(Vars().vipEnergy(), 10);
  EXPECT_EQ(Vars().coreProjectVersion(), 12) << "12.5 rounds to even";
  EXPECT_EQ(Vars().coreProjectDeployDate(), 1700000000);
}

// A value that fails the conversion is skipped with a logged line; the rest
// of the reply applies and the callback still runs. Unnamed keys keep their
// values.
TEST_F(VarsModuleTest, ABadValueIsSkippedAndTheRestApplies) {
  peer.Answer("vars.getAll", "ok", R"({"data":[{"key":"vip.price","val":25},{"key":"user.energy","val":30}]})");
  ASSERT_TRUE(Fetch());
  // Created after the first fetch, so the warning count covers the second reply alone.
  LogCapture log;
  // Three of the four values cannot be converted: a map and "abc" for the integer vip.price, and
  // "fast" for a float. That makes the 3 warnings expected below. The good vip.energy stands
  // between them to show that handling goes on after a bad value.
  peer.Answer("vars.getAll", "ok",
              R"({"data":[{"key":"vip.price","val":{"n":1}},{"key":"race.expCoefWin","val":"fast"},)"
              R"({"key":"vip.energy","val":5},{"key":"vip.price","val":"abc"}]})");
  std::vector<GameVariable> list;
  ASSERT_TRUE(Fetch(nullptr, &list));
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Vars().vipPrice(), 25) << "bad values leave the old one";
  // No reply in this test has set this property, so the skipped value leaves it at its initial 0.
  EXPECT_EQ(Vars().raceExpCoefWin(), 0.0f);
  EXPECT_EQ(Vars().vipEnergy(), 5);
  EXPECT_EQ(Vars().userEnergy(), 30) << "not in this reply: kept";
  EXPECT_EQ(log.Count(LogLevel::Warning), 3u);
}

TEST_F(VarsModuleTest, ErrorReplyWithoutDataCallsBackWithAnEmptyList) {
  peer.Answer("vars.getAll", "ok", R"({"data":[{"key":"vip.price","val":25}]})");
  ASSERT_TRUE(Fetch());
  peer.Answer("vars.getAll", testing::CannedReply{"wrongState", nullptr});
  std::string code;
  // Starts with one element, so finding it empty proves that the callback delivered an empty list
  // and not that the list was left alone.
  std::vector<GameVariable> list{GameVariable()};
  ASSERT_TRUE(Fetch(&code, &list));
  EXPECT_EQ(code, "wrongState");
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(Vars().vipPrice(), 25);
}

// A non-map element stops the handling there: the variables before it are
// set, the callback is not called and the request layer logs the refusal.
TEST_F(VarsModuleTest, NonMapElementStopsTheReply) {
  LogCapture log;
  peer.Answer("vars.getAll", "ok",
              R"({"data":[{"key":"vip.price","val":25},"vip.energy",{"key":"user.energy","val":40}]})");
  bool called = false;
  EXPECT_TRUE(Vars().GetAll([&](const std::string&, const std::vector<GameVariable>&) { called = true; }));
  // Fetch does not fit here because no callback is expected, so the logged refusal serves as the
  // signal that the reply was handled.
  ASSERT_TRUE(Pump([&] { return log.Contains("vars.getAll Callback invokation error"); }));
  driver.Frames(2, 0.0);
  EXPECT_FALSE(called);
  EXPECT_EQ(Vars().vipPrice(), 25);
  // This entry comes after the faulty element and is never reached, so the property keeps its
  // initial 0, while vip.price before it is already 25.
  EXPECT_EQ(Vars().userEnergy(), 0);
}

}  // namespace
}  // namespace server_api
