// The envelope pinned in bytes written by hand, so that the project's codec
// cannot hide its own mistakes, and the reply rules for every kind of frame.

#include <gtest/gtest.h>

#include "server_fixture.h"

namespace game_server::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a MessagePack fixstr: 0xa0 with the length in its low five bits, then the characters, so
// "id" becomes a2 69 64. It holds for up to 31 bytes; the bit for 32 is already set in 0xa0, so
// that header would announce an empty string.
Bytes Str(const std::string& s) {
  Bytes b{static_cast<std::uint8_t>(0xa0 | s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
// Joins the pieces as they are and counts nothing: a map header such as 0x83 is written by the
// caller and must agree with the number of pairs that follow.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using EnvelopeBytesTest = GameServerTest;

// The login check answers before the type is looked up: notLoggedIn here, but unknownMessage for
// an unknown type once logged in. Comparing the whole frame also pins the key order of a reply,
// which differs from the request's.
TEST_F(EnvelopeBytesTest, UnknownTypeIsAnsweredWithAllFourKeysInExactBytes) {
  auto c = Connect();
  // {"t": "no.such", "data": {}, "id": 7}
  c->SendBytes(Cat({{0x83}, Str("t"), Str("no.such"), Str("data"), {0x80}, Str("id"), {0x07}}));
  auto reply = c->ReadBytes();
  ASSERT_TRUE(reply);
  // {"t": "no.such", "errorCode": "notLoggedIn", "id": 7, "data": {}}
  EXPECT_EQ(*reply, Cat({{0x84}, Str("t"), Str("no.such"), Str("errorCode"), Str("notLoggedIn"), Str("id"), {0x07},
                         Str("data"), {0x80}}));
}

// The id is echoed by value in its shortest encoding, not byte for byte. 5 arrives as a five-byte
// uint 32 and returns as the single byte 05, -2 returns as fe, while 256 still needs its uint 16.
TEST_F(EnvelopeBytesTest, IdsOfAnyIntegerWidthComeBackAsTheSameNumber) {
  auto c = Connect();
  struct Case {
    Bytes id;
    Bytes echoed;
  };
  const std::vector<Case> cases = {
      {{0xce, 0x00, 0x00, 0x00, 0x05}, {0x05}},                                // uint 32
      {{0xd3, 0, 0, 0, 0, 0, 0, 0, 0x2a}, {0x2a}},                             // int 64
      {{0xcd, 0x01, 0x00}, {0xcd, 0x01, 0x00}},                                // uint 16, 256
      {{0xd2, 0xff, 0xff, 0xff, 0xfe}, {0xfe}},                                // int 32, -2
  };
  for (const auto& k : cases) {
    // "data" missing: read as {}; keys in the client's other order.
    c->SendBytes(Cat({{0x82}, Str("t"), Str("vars.getAll"), Str("id"), k.id}));
    auto reply = c->ReadBytes();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, Cat({{0x84}, Str("t"), Str("vars.getAll"), Str("errorCode"), Str("notLoggedIn"), Str("id"),
                           k.echoed, Str("data"), {0x80}}));
  }
}

// A login to the same account from a second connection ends the first session. The first client
// has no request outstanding, so the next frame it reads must be the push.
TEST_F(EnvelopeBytesTest, TakenOverSessionGetsALogoutPushWithIdZeroAndIsClosed) {
  auto first = Connect();
  Account a = RegisterAndLogIn(*first);
  auto second = Connect();
  EXPECT_EQ(Code(Login(*second, a)), "ok");
  auto push = first->ReadBytes();
  ASSERT_TRUE(push);
  EXPECT_EQ(*push, Cat({{0x84}, Str("t"), Str("user.logout"), Str("errorCode"), Str("ok"), Str("id"), {0x00},
                        Str("data"), {0x80}}));
  EXPECT_TRUE(first->WaitClosed());
  EXPECT_EQ(Code(second->Request("attr.getAll")), "ok") << "the new session carries on";
}

class EnvelopeRulesTest : public GameServerTest {};

// The rows share one logged-in session and run in order, so what one row changes is still there
// for the next. Refusals such as unknownAction must have the same envelope as successes.
TEST_F(EnvelopeRulesTest, EveryTypeIsAnsweredWithItsTypeAndIdAndADataMap) {
  auto c = Connect();
  RegisterAndLogIn(*c);
  struct Case {
    std::string type;
    TrelkObject data;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"attr.getAll", {}, "ok"},
      {"vars.getAll", {}, "ok"},
      {"logic.get", {{"noDump", false}}, "ok"},
      {"attr.set", {{"key", "boostCount"}, {"val", 3}}, "ok"},
      {"attr.inc", {{"key", "fallCount"}, {"val", 2}}, "ok"},
      {"action.run", {{"name", "Driver"}, {"actionID", "user.setName"}}, "ok"},
      {"action.run", {{"avatarID", 1}, {"actionID", "user.setAvatar"}}, "ok"},
      {"action.run", {{"actionID", "car.get"}}, "ok"},
      {"action.run", {{"actionID", "chest.get"}}, "ok"},
      {"action.run", {{"actionID", "fb.loginPost"}}, "ok"},
      {"action.run", {{"actionID", "no.such.action"}}, "unknownAction"},
      // Fire-and-forget messages still get a frame back, also outside a room.
      {"room.leave", {}, "ok"},
      {"matchmaking.remove", {}, "ok"},
      {"no.such.type", {}, "unknownMessage"},
      {"auth.exists", {{"ckey", kClientKey}, {"provider", "fb"}, {"login", "nobody"}}, "noSuchAuth"},
  };
  for (const auto& k : cases) {
    const std::int32_t id = c->Send(k.type, k.data);
    auto reply = c->Read();
    ASSERT_TRUE(reply) << k.type;
    EXPECT_EQ(reply->SafeGetValue<std::string>("t", ""), k.type);
    EXPECT_EQ(reply->SafeGetValue<std::int32_t>("id", 0), id) << k.type << ": replies in order, no push between";
    EXPECT_EQ(Code(reply), k.code) << k.type;
    EXPECT_NE(Data(reply), nullptr) << k.type << ": data is a map";
    // With t, id, errorCode and data checked above, a count of four rules out an extra key.
    EXPECT_EQ(reply->Count(), 4u) << k.type;
  }
  auto unknown = Data(c->Request("action.run", TrelkObject{{"actionID", "no.such.action"}}));
  EXPECT_EQ(unknown->SafeGetValue<std::string>("actionID", ""), "no.such.action") << "actions echo their id";
}

// All requests use one connection, so the last registration also shows that earlier refusals leave
// it usable. A wrong client key and a missing one give the same code.
TEST_F(EnvelopeRulesTest, BeforeLoginOnlyTheAccountMessagesAreServed) {
  auto c = Connect();
  for (const char* type : {"attr.getAll", "vars.getAll", "logic.get", "action.run"})
    EXPECT_EQ(Code(c->Request(type)), "notLoggedIn") << type;
  EXPECT_EQ(Code(c->Request("auth.register", TrelkObject{{"ckey", "someone-else"}})), "wrongClientKey");
  EXPECT_EQ(Code(c->Request("auth.register")), "wrongClientKey") << "no key at all";
  EXPECT_EQ(Code(c->Request("auth.register", TrelkObject{{"ckey", kClientKey}})), "ok");
}

// Silence is proved by order rather than by a timeout: the bad frames go out first, then one good
// request, and the first frame read must carry that request's id. A reply to any bad frame would
// arrive ahead of it and fail the comparison.
TEST_F(EnvelopeRulesTest, FramesThatCannotBeAnsweredAreDroppedAndTheConnectionCarriesOn) {
  auto c = Connect();
  RegisterAndLogIn(*c);
  // None of these yields an id that a reply could carry. The map header df announces 4294967295
  // pairs with none following, and the id starting cf ff is far above 2147483647, the int32 limit.
  const std::vector<Bytes> dropped = {
      {},                                                       // empty
      {0x83, 0xa1},                                             // truncated map
      {0xdf, 0xff, 0xff, 0xff, 0xff},                           // map announcing more than it holds
      {0x93, 0x01, 0x02, 0x03},                                 // a list, not a map
      {0x2a},                                                   // a number
      Cat({{0x81}, Str("t"), Str("vars.getAll")}),               // no id
      Cat({{0x82}, Str("t"), Str("vars.getAll"), Str("id"), Str("1")}),  // id as text
      Cat({{0x82}, Str("t"), Str("vars.getAll"), Str("id"), {0x00}}),    // id 0 is a push's
      Cat({{0x82}, Str("t"), Str("vars.getAll"), Str("id"), {0xcf, 0xff, 0, 0, 0, 0, 0, 0, 0}}),  // beyond int32
      {0xc1},                                                   // never-used byte
  };
  for (const auto& frame : dropped) c->SendBytes(frame);
  // Dropped for being a text frame, although its JSON names a valid type and a usable id.
  c->SendText("{\"t\":\"vars.getAll\",\"id\":3}");
  // Nothing came back for any of them: the next frame is this reply.
  const std::int32_t id = c->Send("attr.getAll");
  auto reply = c->Read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->SafeGetValue<std::int32_t>("id", 0), id);
  EXPECT_EQ(Code(reply), "ok");
  EXPECT_TRUE(log.Contains("dropped")) << "each drop is logged";
}

// Unlike the dropped frames, these carry a usable id, 9, so the sender can be told what went
// wrong. A type that cannot be read is echoed as an empty string.
TEST_F(EnvelopeRulesTest, MalformedFieldsGetAClearErrorReply) {
  auto c = Connect();
  RegisterAndLogIn(*c);
  struct Case {
    Bytes frame;
    std::string type;
    std::string code;
  };
  const std::vector<Case> cases = {
      // "t" missing or not text
      {Cat({{0x82}, Str("data"), {0x80}, Str("id"), {0x09}}), "", "badRequest"},
      {Cat({{0x83}, Str("t"), {0x05}, Str("data"), {0x80}, Str("id"), {0x09}}), "", "badRequest"},
      // "data" not a map
      {Cat({{0x83}, Str("t"), Str("attr.getAll"), Str("data"), {0x92, 0x01, 0x02}, Str("id"), {0x09}}), "attr.getAll",
       "badRequest"},
  };
  for (const auto& k : cases) {
    c->SendBytes(k.frame);
    auto reply = c->Read();
    ASSERT_TRUE(reply);
    // The fallback "?" tells a reply without t from one whose t is empty, as the first two cases
    // expect.
    EXPECT_EQ(reply->SafeGetValue<std::string>("t", "?"), k.type);
    EXPECT_EQ(reply->SafeGetValue<std::int32_t>("id", 0), 9);
    EXPECT_EQ(Code(reply), k.code);
    EXPECT_NE(Data(reply), nullptr);
  }
  // Here the envelope is sound and a field inside data has the wrong kind. Values are not coerced:
  // 2.5 is not rounded to an avatar number, and the lone string "level" is not taken as a list of
  // one key.
  struct Field {
    std::string type;
    TrelkObject data;
  };
  const std::vector<Field> wrongKinds = {
      {"attr.set", {{"key", 5}, {"val", 1}}},
      {"logic.incVar", {{"name", 1}}},
      {"logic.incVar", {{"name", "fb_login"}, {"amount", "many"}}},
      {"logic.fail", {{"treeID", "one"}}},
      {"action.run", {{"actionID", 3}}},
      {"action.run", {{"name", 17}, {"actionID", "user.setName"}}},
      {"action.run", {{"exp", "lots"}, {"actionID", "tutorial.finish"}}},
      {"action.run", {{"avatarID", 2.5}, {"actionID", "user.setAvatar"}}},
      {"attr.getMulti", {{"keys", "level"}}},
  };
  for (const auto& k : wrongKinds) EXPECT_EQ(Code(c->Request(k.type, k.data)), "badRequest") << k.type;
}

// The count is used up by requests of that type: 2 gives two serviceOffline replies, and the third
// request is served on the same session.
TEST_F(EnvelopeRulesTest, ServiceOfflineFaultAnswersThatManyTimesThenServes) {
  auto c = Connect();
  RegisterAndLogIn(*c);
  server.EditFaults([](FaultHooks& f) { f.offline["vars.getAll"] = 2; });
  EXPECT_EQ(Code(c->Request("vars.getAll")), "serviceOffline");
  EXPECT_EQ(Code(c->Request("vars.getAll")), "serviceOffline");
  EXPECT_EQ(Code(c->Request("vars.getAll")), "ok");
}

}  // namespace
}  // namespace game_server::testing
