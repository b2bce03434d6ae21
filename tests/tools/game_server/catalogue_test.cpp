// Every request the client can send, from the shared request table, is
// answered in order with its type and id; the replies the server serves carry
// each field the client reads, in the kind it reads it.

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "server_api/trelk_request_types.h"
#include "server_fixture.h"

namespace game_server::testing {
namespace {

namespace rt = server_api::request_types;
using server_client::TrelkKind;
using server_client::TrelkList;
using server_client::TrelkValue;

// Makes the cheapest request value of a kind. Kinds without a case of their own, such as Record,
// JsonRecord and Value, fall to the integer 1. A request built from these values need not succeed;
// the catalogue test asks most entries only for a well-formed reply.
TrelkValue Sample(rt::Kind kind) {
  switch (kind) {
    case rt::Kind::Int: return 1;
    case rt::Kind::Float: return 1.0f;
    case rt::Kind::Bool: return false;
    case rt::Kind::Text: return std::string("x");
    // The one element is a real attribute key, the same one the catalogue test sends to attr.get.
    case rt::Kind::TextList: return std::make_shared<TrelkList>(TrelkList{std::string("level")});
    case rt::Kind::RecordList:
    case rt::Kind::RawList:
    case rt::Kind::JsonRecordList: return std::make_shared<TrelkList>();
    default: return 1;
  }
}

// Whether `v` reads as `kind` on the client.
bool ReadsAs(const TrelkValue& v, rt::Kind kind) {
  const TrelkKind k = v.Kind();
  // Four integer kinds count as one. Float accepts them too, so a whole number reads as Float, but
  // a Float or Double does not read as Int.
  const bool integer = k == TrelkKind::Int32 || k == TrelkKind::Int64 || k == TrelkKind::UInt16 || k == TrelkKind::UInt32;
  // A JSON record travels as text that parses to an object. A value that is no text stops at the
  // null check before parsing, and a parse error counts as "does not read" rather than ending the
  // test.
  auto jsonRecord = [](const TrelkValue& e) {
    try {
      return e.AsString() && TrelkObject::FromJSONString(*e.AsString()) != nullptr;
    } catch (const std::exception&) {
      return false;
    }
  };
  // Refuses a value that is no list before looking at elements. An empty list passes, since all_of
  // is true on an empty range, while the text "[]" fails because it is a string.
  auto every = [&](const std::function<bool(const TrelkValue&)>& element) {
    auto list = v.AsList();
    if (!list) return false;
    return std::all_of(list->begin(), list->end(), element);
  };
  switch (kind) {
    case rt::Kind::Int: return integer;
    case rt::Kind::Float: return integer || k == TrelkKind::Float || k == TrelkKind::Double;
    case rt::Kind::Bool: return k == TrelkKind::Bool;
    case rt::Kind::Text: return k == TrelkKind::String;
    // Any value will do here. That the field is present at all is checked by the caller before
    // ReadsAs is called.
    case rt::Kind::Value: return true;
    case rt::Kind::TextList: return every([](const TrelkValue& e) { return e.AsString() != nullptr; });
    case rt::Kind::Record: return v.AsObject() != nullptr;
    case rt::Kind::RecordList: return every([](const TrelkValue& e) { return e.AsObject() != nullptr; });
    case rt::Kind::JsonRecord: return jsonRecord(v);
    case rt::Kind::JsonRecordList: return every(jsonRecord);
    case rt::Kind::RawList: return v.AsList() != nullptr;
    case rt::Kind::None: return false;
  }
  return false;
}

// Tests the checker itself, with accepted and refused values side by side, because the catalogue
// test below can prove no more than ReadsAs is able to refuse.
TEST(ReadsAsTest, RefusesWhatTheClientCannotReadAsTheKind) {
  auto list = [](TrelkList items) { return TrelkValue(std::make_shared<TrelkList>(std::move(items))); };
  auto map = TrelkValue(std::make_shared<TrelkObject>(TrelkObject{{"id", 1}}));
  struct Case {
    std::string what;
    TrelkValue value;
    rt::Kind kind;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"an int", 5, rt::Kind::Int, true},
      {"a text for an int", std::string("5"), rt::Kind::Int, false},
      {"a record list of maps", list({map, map}), rt::Kind::RecordList, true},
      {"a record list with a text", list({map, std::string("x")}), rt::Kind::RecordList, false},
      {"a JSON record", std::string(R"({"id":1})"), rt::Kind::JsonRecord, true},
      {"a JSON record that is a list", std::string("[]"), rt::Kind::JsonRecord, false},
      {"an empty JSON record list", list({}), rt::Kind::JsonRecordList, true},
      {"a JSON record list of texts", list({std::string(R"({"id":1})")}), rt::Kind::JsonRecordList, true},
      {"a JSON record list sent as the text []", std::string("[]"), rt::Kind::JsonRecordList, false},
      {"a JSON record list of maps", list({map}), rt::Kind::JsonRecordList, false},
      {"a JSON record list with a text that is no object", list({std::string("7")}), rt::Kind::JsonRecordList, false},
      {"a text list", list({std::string("a")}), rt::Kind::TextList, true},
      {"a text list with a number", list({1}), rt::Kind::TextList, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadsAs(c.value, c.kind), c.reads) << c.what;
}

// Builds a request body from the shared table: each required key gets a sample of its declared
// kind, so a key added to the table is sent without a change here.
TrelkObject Body(const rt::RequestType& r) {
  TrelkObject data;
  for (const rt::Key& key : r.Keys()) {
    // Optional keys are left out, as the client does while they are unset.
    if (key.onlyWhenSet || (key.name == "actionID" && r.actionID.empty())) continue;
    data.Set(key.name, Sample(key.kind));
  }
  // Set after the loop so that the real action replaces any sample the key table produced for
  // actionID.
  if (!r.actionID.empty()) data.Set("actionID", std::string(r.actionID));
  return data;
}

using CatalogueTest = GameServerTest;

// One connection and one account take the whole table in order, so what an early request changes
// is still there for later ones. Each request gets the envelope checks; those listed in served
// must also answer "ok" with each declared field.
TEST_F(CatalogueTest, EveryRequestOfTheClientIsAnsweredInOrderAndServedRepliesCarryTheirFields) {
  auto c = Connect();
  RegisterAndLogIn(*c);
  // Replies the client reads field by field.
  const std::vector<std::pair<std::string, std::string>> served = {
      {"attr.get", ""},        {"attr.inc", ""},        {"attr.dec", ""},       {"attr.getMulti", ""},
      {"attr.getAll", ""},     {"attr.getPrivate", ""}, {"attr.getPublic", ""}, {"vars.getAll", ""},
      {"logic.get", ""},       {"logic.incVar", ""},    {"action.run", "car.get"}, {"action.run", "chest.get"},
      {"badge.get", ""},       {"chat.join", ""},       {"chat.last", ""},      {"clan.get", ""},
      {"clan.info", ""},       {"clan.search", ""},     {"clan.last", ""}};
  int checked = 0;
  for (const rt::RequestType& r : rt::kRequests) {
    // The entry without an action id names no action to run; the actions have entries of their
    // own, such as car.get.
    if (r.type == "action.run" && r.actionID.empty()) continue;
    TrelkObject data = Body(r);
    // A sample text is no existing key, and the served requests must answer "ok", so real names go
    // in: level for attr.get and fallCount for the others that take a key.
    if (data.ContainsKey("key")) data.Set("key", r.type == "attr.get" ? "level" : "fallCount");
    const std::int32_t id = c->Send(std::string(r.type), data);
    // Only a message whose id is exactly 0 is skipped as a push. One without an id reads as -1 and
    // leaves the loop, to fail the id check; a null read also ends it and fails the assertion
    // below.
    TrelkObjectPtr reply;
    // Pushes a request causes come after its reply.
    while ((reply = c->Read()) && reply->SafeGetValue<std::int32_t>("id", -1) == 0) {
    }
    const std::string what = std::string(r.type) + " " + std::string(r.actionID);
    ASSERT_TRUE(reply) << what;
    EXPECT_EQ(reply->SafeGetValue<std::int32_t>("id", 0), id) << what;
    EXPECT_EQ(reply->SafeGetValue<std::string>("t", ""), r.type) << what;
    ASSERT_NE(Data(reply), nullptr) << what;
    EXPECT_FALSE(Code(reply).empty()) << what;
    for (const char* local : {"notReady", "invalidData", "notInitialized"})
      EXPECT_NE(Code(reply), local) << what << ": a code the client uses for its own failures";
    // Type and action are compared together, since action.run covers many actions. Requests
    // outside the list may be refused with a server code and are not looked at further.
    if (std::find(served.begin(), served.end(), std::make_pair(std::string(r.type), std::string(r.actionID))) ==
        served.end())
      continue;
    // Counted so that a served entry that is misspelt or gone from the shared table fails at the
    // end instead of never being checked.
    ++checked;
    EXPECT_EQ(Code(reply), "ok") << what;
    for (const rt::Field& f : r.Reply()) {
      const TrelkValue* v = Data(reply)->Find(f.name);
      ASSERT_NE(v, nullptr) << what << ": " << f.name;
      EXPECT_TRUE(ReadsAs(*v, f.kind)) << what << ": " << f.name;
    }
  }
  EXPECT_EQ(checked, static_cast<int>(served.size())) << "each served request is in the shared table";
}

// The two request types are pushed before the allowed one on purpose: had either gone out, it
// would be the first message read and its type would not be room.dead.
TEST_F(CatalogueTest, OnDemandPushesGoOutWithIdZeroButNeverARequestType) {
  auto c = Connect();
  Account a = RegisterAndLogIn(*c);
  server.Push(a.id, "user.login", std::make_shared<TrelkObject>());
  server.Push(a.id, "logic.incVar", std::make_shared<TrelkObject>());
  server.Push(a.id, "room.dead", std::make_shared<TrelkObject>());
  auto push = c->Read();
  ASSERT_TRUE(push);
  EXPECT_EQ(push->SafeGetValue<std::string>("t", ""), "room.dead") << "the request types were refused";
  EXPECT_EQ(push->SafeGetValue<std::int32_t>("id", -1), 0);
  EXPECT_EQ(Code(push), "ok");
  EXPECT_TRUE(log.Contains("refused to push the request type logic.incVar"));
}

}  // namespace
}  // namespace game_server::testing
