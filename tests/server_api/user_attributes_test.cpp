/*
 * Checks the client's copy of the user's attributes: how lists of key and value entries are
 * converted into typed fields, and when a setter also sends the change to the server. The first
 * tests use a bare copy with no service behind it. The later ones run against a scripted server
 * peer through the API facade, and read back the "attr.set" requests it received. A setter first
 * compares old and new value: an unchanged value is not sent, and a callback given with it is
 * answered on the spot.
 */
#include "server_api/user_attributes.h"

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
using server_client::TrelkKind;
using server_client::TrelkList;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::TrelkValue;

// The TrelkValue parameter converts implicitly, so the tests can pass numbers, texts, flags and
// maps straight in.
UserAttribute Entry(std::string key, TrelkValue val) {
  UserAttribute a;
  a.key = std::move(key);
  a.val = std::move(val);
  return a;
}

TEST(UserAttributesTest, UpdateConvertsEachKindAndSkipsUnknownKeys) {
  UserAttributes attrs;
  // Starts from 50 so that the 0 expected below must come from the empty entry and not from the
  // default.
  attrs.SetHardMoney(50);
  auto blob = std::make_shared<TrelkObject>(TrelkObject{{"id", "abc"}});
  attrs.Update(std::vector<UserAttribute>{
      Entry("level", 7.5), Entry("level", 8.5),  // the last entry wins; halves to even
      Entry("exp", "120"), Entry("hardMoney", TrelkValue()), Entry("avatarURL", TrelkValue()),
      Entry("facebook", 12), Entry("facebookBlob", blob), Entry("fbLoginDone", true),
      Entry("regTS", std::int64_t{1700000000}), Entry("Energy", 9), Entry("nonsense", 1),
  });
  // The value comes from 8.5, which rounds to the even 8; rounding halves up would have given 9.
  EXPECT_EQ(attrs.level(), 8);
  EXPECT_EQ(attrs.exp(), 120);
  EXPECT_EQ(attrs.hardMoney(), 0) << "no value gives 0";
  EXPECT_EQ(attrs.avatarURL(), "");
  EXPECT_EQ(attrs.facebook(), "12") << "text attributes take the printed form";
  // Compares the shared pointers, so the attribute must hold the very same map and not an equal
  // copy.
  EXPECT_EQ(attrs.facebookBlob().AsObject(), blob) << "free values are taken as they are";
  EXPECT_EQ(attrs.fbLoginDone(), 1);
  EXPECT_EQ(attrs.regTS(), 1700000000);
  EXPECT_EQ(attrs.energy(), 0) << "keys compare case-sensitively";

  // The cast picks the overload that takes a pointer, the one that has to cope with null.
  attrs.Update(static_cast<const std::vector<UserAttribute>*>(nullptr));
  EXPECT_EQ(attrs.level(), 8) << "a missing list changes nothing";
}

// One bad value is skipped with a logged line; the entries after it still
// apply.
TEST(UserAttributesTest, UpdateSkipsAValueThatIsNotANumber) {
  LogCapture log;
  UserAttributes attrs;
  attrs.SetLevel(3);
  // Three of the six entries are bad: a map, a text that is no number, and 2^40 =
  // 1,099,511,627,776, which is a number but far beyond the 32-bit range. Good entries stand
  // between and after them, to show that the update carries on.
  attrs.Update(std::vector<UserAttribute>{Entry("energy", 5), Entry("level", TrelkObject{{"a", 1}}),
                                          Entry("exp", 9), Entry("softMoney", "lots"),
                                          Entry("hardMoney", std::int64_t{1} << 40), Entry("vipDays", 2)});
  EXPECT_EQ(attrs.energy(), 5);
  EXPECT_EQ(attrs.level(), 3) << "the bad value leaves the old one";
  EXPECT_EQ(attrs.exp(), 9);
  EXPECT_EQ(attrs.softMoney(), 0);
  EXPECT_EQ(attrs.hardMoney(), 0);
  EXPECT_EQ(attrs.vipDays(), 2);
  // One warning for each bad entry and none for the good ones.
  EXPECT_EQ(log.Count(LogLevel::Warning), 3u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"level\""));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"softMoney\""));
}

// Without the facade's module a synced assignment only changes the copy.
TEST(UserAttributesTest, LocalAndSyncedSettersWithoutTheFacade) {
  // The setters look for this module when they want to send, so the test holds only while there is
  // none.
  ASSERT_FALSE(TrelkApi::UserAttr());
  UserAttributes attrs;
  attrs.softMoney(120);
  EXPECT_EQ(attrs.softMoney(), 120);
  attrs.boostCount(attrs.boostCount() + 1);
  EXPECT_EQ(attrs.boostCount(), 1);

  std::vector<std::string> calls;
  auto record = [&](const std::string& code, const std::string& key, const TrelkValue& val) {
    calls.push_back(code + " " + key + " " + val.ToText());
    EXPECT_EQ(val.Kind(), TrelkKind::Int32);
  };
  // raceVictory is already 0, so even with sending asked for there is nothing to send, and the
  // callback runs before the setter returns.
  attrs.SetRaceVictory(0, true, record);
  EXPECT_EQ(calls, std::vector<std::string>{"ok raceVictory 0"}) << "unchanged: answered at once";
  attrs.SetRaceVictory(4, false, record);
  EXPECT_EQ(attrs.raceVictory(), 4);
  EXPECT_EQ(calls.size(), 1u) << "changed without sending: no callback";
}

// Runs with the facade's module up. The base SetUp() has to come first, as it prepares the peer
// that the answers are then scripted on.
class SyncedAttributesTest : public testing::ApiModuleTest {
 protected:
  void SetUp() override {
    ApiModuleTest::SetUp();
    // The reply carries a key that no setter sends, which tells a callback fed by the server from
    // one answered locally.
    peer.Answer("attr.set", "ok", R"({"key":"from-server","val":1})");
    peer.Answer("attr.getPrivate", "ok", "{}");
  }
  // Every "attr.set" the server got before a marker request sent now.
  std::vector<TrelkObjectPtr> SetsSoFar() {
    // Showing that nothing was sent needs a point to stop waiting. Requests reach the server in
    // the order they were sent, so once this later one is answered, all earlier sets have arrived.
    // EXPECT is used because ASSERT cannot be used in a function that returns a value.
    bool answered = false;
    EXPECT_TRUE(TrelkApi::UserAttr()->GetPrivate([&](const std::string&, const auto&) { answered = true; }));
    EXPECT_TRUE(Pump([&] { return answered; }));
    return peer.Requests("attr.set");
  }
  // Gives the module's own live copy by reference, so changes made through it go through the
  // synced path.
  UserAttributes& Attrs() { return *TrelkApi::UserAttr()->UserAttributes(); }
};

TEST_F(SyncedAttributesTest, AChangedValueSendsAttrSetOnce) {
  Attrs().boostCount(Attrs().boostCount() + 1);
  EXPECT_EQ(Attrs().boostCount(), 1) << "stored at once";
  // Compares equal to the value stored a moment ago, although that one may not have been answered
  // yet.
  Attrs().boostCount(1);  // unchanged
  std::vector<TrelkObjectPtr> sets = SetsSoFar();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]->ToJSONString(), R"({"key":"boostCount","val":1})");
}

TEST_F(SyncedAttributesTest, UnchangedOrUnsentValuesSendNothing) {
  Attrs().SetRaceVictory(2);
  std::string answer;
  Attrs().SetRaceVictory(2, true, [&](const std::string& code, const std::string& key, const TrelkValue& val) {
    answer = code + " " + key + " " + val.ToText();
  });
  // Checked without pumping frames: the answer for an unchanged value must already be there.
  EXPECT_EQ(answer, "ok raceVictory 2");
  Attrs().raceVictory(2);
  Attrs().SetBestExp(900);  // default arguments: stored, not sent
  EXPECT_EQ(Attrs().bestExp(), 900);
  Attrs().SetFacebook(std::string("{\"id\":1}"));
  // Texts compare by content, unlike the free values in the last test, so a second string object
  // is no change.
  Attrs().facebook(std::string("{\"id\":1}"));  // an equal text in another string
  // Changes the value and still must not send, unlike boostCount(n) with its single argument.
  Attrs().softMoney(10);
  EXPECT_TRUE(SetsSoFar().empty());
}

// A stand-in (a facade's answer without its service) never sends, even with
// the module up: a synced setter logs and answers "notReady".
TEST_F(SyncedAttributesTest, AStandInNeverSends) {
  UserAttributes standIn;
  standIn.MarkStandIn();
  platform::engine::LogCapture log;
  standIn.boostCount(standIn.boostCount() + 1);
  std::string answer;
  standIn.SetRaceCount(3, true, [&](const std::string& code, const std::string& key, const TrelkValue&) {
    answer = code + " " + key;
  });
  // The new value is kept locally even though sending was refused.
  EXPECT_EQ(standIn.boostCount(), 1);
  EXPECT_EQ(answer, "notReady raceCount");
  EXPECT_TRUE(log.Contains("boostCount is not sent"));
  EXPECT_TRUE(SetsSoFar().empty());
}

// Free values compare by identity: an equal but distinct map is a change, and
// the callback gets the server's answer.
TEST_F(SyncedAttributesTest, FreeValueChangeSendsTheMapAndAnswersFromTheServer) {
  auto first = std::make_shared<TrelkObject>(TrelkObject{{"step", 3}});
  Attrs().SetTutorial(first);
  std::vector<std::string> answers;
  // Passes the same pointer again, so no request goes out and the answer carries the attribute's
  // own key.
  Attrs().SetTutorial(first, true, [&](const std::string& code, const std::string& key, const TrelkValue&) {
    answers.push_back(code + " " + key);
  });
  EXPECT_EQ(answers, std::vector<std::string>{"ok tutorial"}) << "the same map: unchanged";

  auto equal = std::make_shared<TrelkObject>(TrelkObject{{"step", 3}});
  Attrs().SetTutorial(equal, true, [&](const std::string& code, const std::string& key, const TrelkValue& val) {
    answers.push_back(code + " " + key + " " + val.ToText());
  });
  // This answer needs a round trip to the server, so frames must be pumped before it can be read.
  ASSERT_TRUE(Pump([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1], "ok from-server 1") << "the reply's key and val";
  std::vector<TrelkObjectPtr> sets = SetsSoFar();
  // Three assignments, one request: the first was stored without sending and the second was
  // unchanged.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]->ToJSONString(), R"({"key":"tutorial","val":{"step":3}})");
}

}  // namespace
}  // namespace server_api
