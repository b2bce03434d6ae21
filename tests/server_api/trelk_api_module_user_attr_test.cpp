/*
 * Checks the user attribute module from both ends: the JSON its requests put on the wire, and what
 * replies do to callbacks and to the module's attribute model. Request tests call a method and
 * then read the data back through Sent. Reply tests script an answer first, make the call, and
 * pump until a callback or the model shows the result. The model is shared state: GetAll writes
 * into the same object that UserAttributes returns, so the tests keep a pointer to it and compare
 * it across replies.
 */
#include "server_api/trelk_api_module_user_attr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api_server_peer.h"
#include "platform/engine/log.h"
#include "server_api/trelk_api.h"

namespace server_api {
namespace {

using platform::engine::LogCapture;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::TrelkValue;
using AttributeList = TrelkApiModuleUserAttr::AttributeList;

class UserAttrModuleTest : public testing::ApiModuleTest {
 protected:
  // Asks the facade on each call, so it follows the module that is current after a Dispose and
  // Initialize.
  TrelkApiModuleUserAttr& Module() { return *TrelkApi::UserAttr(); }
  // The data of the last request of `type`, as JSON, once it has arrived.
  std::string Sent(const std::string& type, std::size_t count = 1) {
    // The count is one-based and cumulative for a type: Sent("attr.get", 2) waits until two have
    // arrived and returns the second, even if more follow. EXPECT_TRUE is used because ASSERT_TRUE
    // cannot appear in a function that returns a value.
    EXPECT_TRUE(Pump([&] { return peer.Requests(type).size() >= count; })) << type;
    auto requests = peer.Requests(type);
    return requests.size() >= count && requests[count - 1] ? requests[count - 1]->ToJSONString() : "<none>";
  }
};

// Arguments left at their defaults are not written.
TEST_F(UserAttrModuleTest, RequestDataInParameterOrder) {
  EXPECT_TRUE(Module().Get("softMoney"));
  EXPECT_EQ(Sent("attr.get"), R"({"key":"softMoney"})");
  // Passing a default explicitly is the same as leaving it out: the empty login and the userID 0
  // do not appear, while the provider after them does.
  EXPECT_TRUE(Module().Get("softMoney", "", "fb", 0));
  EXPECT_EQ(Sent("attr.get", 2), R"({"key":"softMoney","provider":"fb"})");
  EXPECT_TRUE(Module().Get("level", "racer", "fb", 42));
  EXPECT_EQ(Sent("attr.get", 3), R"({"key":"level","login":"racer","provider":"fb","userID":42})");

  EXPECT_TRUE(Module().GetPublic());
  EXPECT_EQ(Sent("attr.getPublic"), "{}");
  EXPECT_TRUE(Module().GetPublic("", "", 7, "Ann"));
  EXPECT_EQ(Sent("attr.getPublic", 2), R"({"userID":7,"userName":"Ann"})");

  EXPECT_TRUE(Module().GetMulti({"level", "exp"}, "", "", "top", 0, "Ann"));
  EXPECT_EQ(Sent("attr.getMulti"), R"({"keys":["level","exp"],"tag":"top","userName":"Ann"})");

  EXPECT_TRUE(Module().Inc("fallCount", 3));
  EXPECT_EQ(Sent("attr.inc"), R"({"key":"fallCount","val":3})");
  EXPECT_TRUE(Module().Dec("energy", 1));
  EXPECT_EQ(Sent("attr.dec"), R"({"key":"energy","val":1})");

  // Dropping defaults applies to a method's own arguments, not to list entries. The second entry
  // is left as constructed, and its three fields are still written, with val as null.
  UserAttributeSetMulti entry;
  entry.key = "energy";
  entry.val = 2;
  entry.action = "inc";
  EXPECT_TRUE(Module().SetMulti({entry, UserAttributeSetMulti()}));
  EXPECT_EQ(Sent("attr.setMulti"),
            R"({"data":[{"key":"energy","val":2,"action":"inc"},{"key":"","val":null,"action":""}]})");

  EXPECT_TRUE(Module().GetAll());
  EXPECT_EQ(Sent("attr.getAll"), "{}");
}

TEST_F(UserAttrModuleTest, ReplyValuesReachTheCallback) {
  // The reply mixes numbers with numbers sent as text: exp "12" and userID "9" must come out as 12
  // and 9. The one-letter values join to "klpt" only if each field lands in its own parameter.
  peer.Answer("attr.getMulti", "ok",
              R"({"data":[{"key":"level","val":4},{"key":"exp","val":"12"}],"key":"k","login":"l",)"
              R"("provider":"p","tag":"t","userID":"9","userName":"Ann"})");
  std::vector<std::string> seen;
  Module().GetMulti({"level"}, "", "", "", 0, "", [&](const std::string& code, const AttributeList& list,
                                                      const std::string& key, const std::string& login,
                                                      const std::string& provider, const std::string& tag,
                                                      std::int32_t userID, const std::string& userName) {
    // Inside a lambda this leaves only the lambda, before the indexing below. The list seen then
    // stays empty and the wait after the call fails as well.
    ASSERT_EQ(list.size(), 2u);
    seen.push_back(code + "|" + list[0].key + "=" + list[0].val.ToText() + "|" + list[1].key + "=" +
                   list[1].val.ToText() + "|" + key + login + provider + tag + "|" + std::to_string(userID) + "|" +
                   userName);
  });
  ASSERT_TRUE(Pump([&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0], "ok|level=4|exp=12|klpt|9|Ann");

  // Missing reply fields read as empty text, 0 and null.
  peer.Answer("attr.inc", "ok", R"({"key":"fallCount"})");
  // A userID that is not a number reads as 0 and does not spoil the reply; the callback still
  // runs.
  peer.Answer("attr.get", "ok", R"({"userID":"x"})");
  // Each flag is set after its callback's checks, and the wait needs both, so the order of the two
  // replies does not matter.
  bool inc = false, get = false;
  Module().Inc("fallCount", 1, [&](const std::string&, const std::string& key, std::int32_t val) {
    EXPECT_EQ(key, "fallCount");
    EXPECT_EQ(val, 0);
    inc = true;
  });
  Module().Get("level", "", "", 0,
               [&](const std::string&, const std::string& key, const std::string& login, const std::string&,
                   std::int32_t userID, const TrelkValue& val) {
                 EXPECT_EQ(key, "");
                 EXPECT_EQ(login, "");
                 EXPECT_EQ(userID, 0);
                 EXPECT_TRUE(val.IsNull());
                 get = true;
               });
  ASSERT_TRUE(Pump([&] { return inc && get; }));
}

// The module's own model is refreshed in place: only the listed attributes
// change, and every callback receives that same object.
TEST_F(UserAttrModuleTest, GetAllRefreshesTheSharedModelInPlace) {
  // The starting values are chosen to tell the cases apart: level 5 must be replaced by the second
  // reply, and soft money 300 must survive both.
  std::shared_ptr<UserAttributes> model = Module().UserAttributes();
  model->SetLevel(5);
  model->SetSoftMoney(300);
  peer.Answer("attr.getAll", "ok", R"({"data":[{"key":"energy","val":7},{"key":"unknownKey","val":1}]})");
  std::vector<std::shared_ptr<UserAttributes>> received;
  auto callback = [&](const std::string& code, const std::shared_ptr<UserAttributes>& attrs) {
    EXPECT_EQ(code, "ok");
    received.push_back(attrs);
  };
  ASSERT_TRUE(Module().GetAll(callback));
  ASSERT_TRUE(Pump([&] { return received.size() == 1; }));
  // The new answer is scripted only after the first reply has been received, so the first request
  // cannot pick it up.
  peer.Answer("attr.getAll", "ok", R"({"data":[{"key":"level","val":6}]})");
  ASSERT_TRUE(Module().GetAll(callback));
  ASSERT_TRUE(Pump([&] { return received.size() == 2; }));
  // Comparing shared pointers compares addresses, so this proves it is the same object and not an
  // equal copy.
  EXPECT_EQ(received[0], model);
  EXPECT_EQ(received[1], model);
  EXPECT_EQ(model->energy(), 7);
  EXPECT_EQ(model->level(), 6);
  EXPECT_EQ(model->softMoney(), 300) << "not listed: kept";

  // Without a callback the reply still refreshes the model.
  peer.Answer("attr.getAll", "ok", R"({"data":[{"key":"energy","val":2}]})");
  ASSERT_TRUE(Module().GetAll());
  // With no callback the model is the only sign that the reply was handled. Energy was 7 until
  // now, so waiting for 2 cannot succeed early.
  ASSERT_TRUE(Pump([&] { return model->energy() == 2; }));
}

// An error reply without any data still reaches the caller with its code.
TEST_F(UserAttrModuleTest, ErrorReplyWithoutDataStillCallsBack) {
  // The 4 reappears in the text built by the GetAll callback, which shows that an error hands over
  // the model with its values unchanged.
  Module().UserAttributes()->SetEnergy(4);
  peer.Answer("attr.getAll", testing::CannedReply{"wrongState", nullptr});
  peer.Answer("attr.set", testing::CannedReply{"notEnoughMoney", nullptr});
  peer.Answer("attr.getPrivate", testing::CannedReply{"noSuchUser", nullptr});
  std::vector<std::string> codes;
  Module().GetAll([&](const std::string& code, const std::shared_ptr<UserAttributes>& attrs) {
    codes.push_back(code + " " + std::to_string(attrs->energy()));
  });
  // The key given to the callback comes from the reply and not from the request. With no data it
  // is empty, although "avatarURL" was asked for.
  Module().Set("avatarURL", "http://x", [&](const std::string& code, const std::string& key, const TrelkValue& val) {
    codes.push_back(code + " [" + key + "] " + (val.IsNull() ? "null" : "value"));
  });
  Module().GetPrivate([&](const std::string& code, const AttributeList& list) {
    codes.push_back(code + " " + std::to_string(list.size()));
  });
  ASSERT_TRUE(Pump([&] { return codes.size() == 3; }));
  // The exact order holds because the replies are handled in the order the requests were made.
  EXPECT_EQ(codes, (std::vector<std::string>{"wrongState 4", "notEnoughMoney [] null", "noSuchUser 0"}));
}

// A successful reply that lacks its data, or a list with a non-map element,
// is refused: logged by the request layer, callback not called, model untouched.
TEST_F(UserAttrModuleTest, MalformedRepliesAreRefusedAndLogged) {
  // The capture must exist before the replies are handled, or their log lines would be missed.
  LogCapture log;
  Module().UserAttributes()->SetEnergy(4);
  // The valid energy entry stands before the faulty 5 on purpose. If entries were applied as they
  // were read, energy would be 9; it stays 4, so the list is checked as a whole before the model
  // is touched.
  peer.Answer("attr.getAll", "ok", R"({"data":[{"key":"energy","val":9},5]})");
  // Null data is refused only together with a successful code. The same null data with an error
  // code reaches the callback in the test above.
  peer.Answer("attr.getPrivate", testing::CannedReply{"ok", nullptr});
  peer.Answer("attr.inc", "ok", R"({"key":"fallCount","val":1})");
  int calls = 0;
  Module().GetAll([&](const std::string&, const auto&) { ++calls; });
  Module().GetPrivate([&](const std::string&, const auto&) { ++calls; });
  bool later = false;
  // This request is made last, so its reply also marks the point where the two refused ones have
  // been dealt with.
  Module().Inc("fallCount", 1, [&](const std::string&, const std::string&, std::int32_t) { later = true; });
  ASSERT_TRUE(Pump([&] { return later; })) << "the next reply is handled as usual";
  driver.Frames(2, 0.0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Module().UserAttributes()->energy(), 4) << "a refused list is not applied";
  // The spelling must match the logged text exactly, so do not correct it here alone.
  EXPECT_TRUE(log.Contains("attr.getAll Callback invokation error"));
  EXPECT_TRUE(log.Contains("attr.getPrivate Callback invokation error"));
}

TEST_F(UserAttrModuleTest, SyncedSetterWithoutModuleKeepsTheValueLocal) {
  std::shared_ptr<UserAttributes> model = Module().UserAttributes();
  TrelkApi::Dispose();
  // The overload with an argument writes and the one without reads. With the module disposed there
  // is nothing to send through, so the value changes in the model alone.
  model->raceCount(3);
  EXPECT_EQ(model->raceCount(), 3);
  TrelkApi::Initialize();
  peer.Answer("attr.getPrivate", "ok", "{}");
  bool marker = false;
  // The round trip is a marker: an attr.set left over from the setter would have had its chance to
  // reach the peer before this reply comes back.
  TrelkApi::UserAttr()->GetPrivate([&](const std::string&, const auto&) { marker = true; });
  ASSERT_TRUE(Pump([&] { return marker; }));
  EXPECT_TRUE(peer.Requests("attr.set").empty());
}

}  // namespace
}  // namespace server_api
