/*
 * Runs a TrelkCommunicator against a test server peer while the test advances engine frames by
 * hand, and checks login, the matching of replies to requests, retries, room gating and
 * reconnection. The fixture configures the client for the peer, installs an authorizer that sends
 * user.login, and records login and failure events. A typical test sets a responder, logs in,
 * issues requests and pumps frames until a condition holds; the responder answers at once or keeps
 * its reply function so that the test picks the moment. Responders run on the peer's thread, so
 * tests wait for the peer to list a message before they use what its responder stored. The last
 * test does without the fixture and works on a URL that refuses connections.
 */
#include "server_client/trelk_communicator.h"

#include <gtest/gtest.h>

#include "support/game_server_peer.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "server_client/debug_logger.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator_request.h"
#include "server_client/trelk_config.h"

namespace {

using namespace server_client;
using platform::engine::LogCapture;
using test_support::EngineDriver;
using test_support::GameServerPeer;
using test_support::PumpUntil;
using test_support::Reply;

TrelkObjectPtr Map(std::initializer_list<TrelkObject::Entry> entries) { return std::make_shared<TrelkObject>(entries); }

// A message without a type reads as "" and one without an id as 0, the same id the pushes in these
// tests carry.
std::string TypeOf(const TrelkObject& m) { return m.SafeGetValue<std::string>("t", ""); }
std::int32_t IdOf(const TrelkObject& m) { return m.SafeGetValue<std::int32_t>("id", 0); }

// What a request's handler received. The call count is kept beside the last code and data because
// many tests must tell one answer from two.
struct Answer {
  std::string code;
  TrelkObjectPtr data;
  int calls = 0;
};

// The handler holds a reference to the Answer, so the Answer has to stay at the same address for
// as long as the request may still be answered.
TrelkCommunicatorRequest::ResponseHandler Into(Answer& a) {
  return [&a](const std::string& code, const TrelkObjectPtr& data) {
    ++a.calls;
    a.code = code;
    a.data = data;
  };
}

// Fixture state shared by the tests. Members are destroyed in reverse order, so the driver goes
// before the peer; the communicator is borrowed from Instance() and not deleted here.
class CommunicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration is in place before Instance() is asked for the communicator; the reconnect
    // test at the end keeps the same order.
    test_support::InitConfigFor(peer, "client-000000000000");
    comm = TrelkCommunicator::Instance();
    ASSERT_NE(comm, nullptr);
    // Login is itself an ordinary communicator request, sent through RequestAuth so that it need
    // not wait for the login it performs. Its outcome goes back through `done`, with 5 for "ok"
    // and 0 for any other code.
    comm->SetAuthorizer([this](TrelkCommunicator::AuthResultHandler done) {
      auto login = comm->CreateRequest("user.login");
      login->RequestAuth(Map({{"auth", "secret"}}), [done](const std::string& code, const TrelkObjectPtr&) {
        done(code, code == "ok" ? 5 : 0);
      });
    });
    // The flag tells a loss that will be followed by a reconnect (true) from a final one (false),
    // so the vector's length and contents show both how many failures were raised and how the last
    // one ended.
    comm->ConnectionFailed.Add([this](bool restore) { failures.push_back(restore); });
    comm->LoginSucceeded.Add([this] { ++logins; });
  }
  void TearDown() override { TrelkConfig::Reset(); }

  // Answers login; for other types calls `other` (may be empty: no answer).
  void Respond(std::function<void(const TrelkObject&, const std::function<void(std::vector<std::uint8_t>)>&)> other) {
    // `other` is captured by value because Respond returns long before the first message arrives.
    peer.SetResponder([other](const TrelkObject& m, const auto& reply) {
      if (TypeOf(m) == "user.login") {
        reply(Reply("user.login", "ok", IdOf(m), Map({{"connectionID", "c-9"}, {"name", "Racer"}})));
      } else if (other) {
        other(m, reply);
      }
    });
  }
  // Waits for the first login of a test: once `logins` is above zero the wait passes at once, so a
  // test that expects a second login must wait for that count itself. A failed assertion here
  // leaves this helper, not the calling test.
  void StartAndLogin() {
    comm->StartCommunicator(true);
    ASSERT_TRUE(PumpUntil(driver, [&] { return logins > 0; }));
  }
  // Frames of zero length let queued work and socket messages through without moving engine time,
  // so retry and reconnect delays do not advance.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) driver.Frame(0.0);
  }

  GameServerPeer peer;
  EngineDriver driver;
  TrelkCommunicator* comm = nullptr;
  std::vector<bool> failures;
  int logins = 0;
};

// Both handlers note the frame number as well as the name, because the order alone would not show
// that the login event and the message event fall in different frames.
TEST_F(CommunicatorTest, LogsInWhenOpenedAndRaisesLoginAFrameBeforeTheAnswer) {
  std::vector<std::pair<std::string, std::int64_t>> order;
  comm->LoginSucceeded.Add([&] { order.emplace_back("login", platform::engine::Time::FrameCount()); });
  comm->MessageReceived.Add([&](const std::string& t, const std::string&, const TrelkObjectPtr&, std::int32_t) {
    order.emplace_back(t, platform::engine::Time::FrameCount());
  });
  // The room flag has three states; before any room message it is unknown, which is neither joined
  // nor not joined.
  EXPECT_EQ(comm->RoomJoined(), std::nullopt);
  StartAndLogin();
  ASSERT_TRUE(PumpUntil(driver, [&] { return order.size() == 2; }));
  EXPECT_EQ(order[0].first, "login");
  EXPECT_EQ(order[1].first, "user.login");
  // Strictly less: equal numbers would mean that both events were raised in one frame, leaving
  // login listeners no frame to act in before the answer is heard.
  EXPECT_LT(order[0].second, order[1].second);
  EXPECT_EQ(comm->UserName(), "Racer");
  EXPECT_EQ(comm->ConnectionId(), "c-1");
  auto logins = peer.MessagesOfType("user.login");
  ASSERT_EQ(logins.size(), 1u);
  // The authorizer's body holds just "auth", so the "ckey" found here was added on the way out.
  EXPECT_TRUE(logins[0]->SafeGetValue("data").AsObject()->ContainsKey("ckey"));

  // The capture starts after the login, so the warning can come only from this second start, which
  // must leave the running session as it is.
  LogCapture log;
  comm->StartCommunicator(true);
  DebugLogger::Flush();
  EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Warning, "InitClient - already logged in"));
}

TEST_F(CommunicatorTest, RepliesAndPushesReachTheRightRequestOnce) {
  std::vector<std::pair<std::string, std::int32_t>> heard;
  comm->MessageReceived.Add([&](const std::string& t, const std::string&, const TrelkObjectPtr&, std::int32_t id) {
    heard.emplace_back(t, id);
  });
  // Holds the reply function of the latest message other than a login. The id and type inside the
  // reply decide which request it answers, so this one function serves for both requests below.
  std::function<void(std::vector<std::uint8_t>)> answerLater;
  std::int32_t askedId = 0;
  Respond([&](const TrelkObject& m, const auto& reply) {
    askedId = IdOf(m);
    answerLater = reply;
  });
  StartAndLogin();
  Answer a, b;
  auto first = comm->CreateRequest("attr.get", Map({{"key", "gold"}}));
  first->Request(Into(a));
  auto other = comm->CreateRequest("car.list", nullptr);
  other->Request(Into(b));
  // Three messages: the login, attr.get and car.list.
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 3; }));
  std::int32_t attrId = IdOf(*peer.MessagesOfType("attr.get")[0]);

  answerLater(Reply("attr.get", "ok", attrId + 100, Map({{"v", 1}})));  // right type, wrong id
  answerLater(Reply("logic.exitNode", "ok", 0, Map({{"node", 3}})));     // a push for the listeners
  // Three heard messages are the login answer, the attr.get with the wrong id and the push. By
  // then the wrong id has been through matching, so a count still at zero means it was rejected
  // and not merely late.
  ASSERT_TRUE(PumpUntil(driver, [&] { return heard.size() >= 3; }));
  EXPECT_EQ(a.calls, 0);
  answerLater(Reply("attr.get", "notEnoughMoney", attrId, Map({{"v", 2}})));
  answerLater(Reply("attr.get", "ok", attrId, Map({{"v", 3}})));  // a duplicate
  // Five with the two attr.get answers. The extra frames that follow give a wrong second call time
  // to show up.
  ASSERT_TRUE(PumpUntil(driver, [&] { return heard.size() >= 5; }));
  Frames(3);
  // An error code is an answer like any other: the first reply with the right id settles the
  // request, so v is 2, and the later "ok" with v 3 finds nobody waiting.
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.code, "notEnoughMoney");
  EXPECT_EQ(a.data->SafeGetValue<int>("v", 0), 2);
  EXPECT_EQ(b.calls, 0);
  EXPECT_TRUE(first->Disposed());
  // A push of the request's own type (id 0) is taken as its answer.
  answerLater(Reply("car.list", "ok", 0));
  ASSERT_TRUE(PumpUntil(driver, [&] { return b.calls == 1; }));
  EXPECT_EQ(b.code, "ok");
  EXPECT_TRUE(comm->Requests().empty());
}

TEST_F(CommunicatorTest, EqualPendingRequestShareItsIdUnlessExempt) {
  std::vector<std::function<void()>> answers;
  Respond([&](const TrelkObject& m, const auto& reply) {
    // Type and id are copied while the message is at hand, so the test can release the answers
    // later in one go.
    answers.push_back([reply, t = TypeOf(m), id = IdOf(m)] { reply(Reply(t, "ok", id)); });
  });
  StartAndLogin();
  Answer a, b, c, d, e, f;
  comm->CreateRequest("attr.get", Map({{"key", "gold"}}))->Request(Into(a));
  Frames(2);  // the first is numbered and sent
  comm->CreateRequest("attr.get", Map({{"key", "gold"}}))->Request(Into(b));
  // Two maps with equal contents but separate identity. Nested inside a body they count as
  // different values, so the two attr.set requests are not merged, while the flat attr.get bodies
  // are.
  auto nestedA = Map({{"key", "x"}});
  auto nestedB = Map({{"key", "x"}});
  comm->CreateRequest("attr.set", Map({{"v", nestedA}}))->Request(Into(c));
  comm->CreateRequest("attr.set", Map({{"v", nestedB}}))->Request(Into(d));
  comm->CreateRequest("logic.incVar", Map({{"n", 1}}))->Request(Into(e));
  comm->CreateRequest("logic.incVar", Map({{"n", 1}}))->Request(Into(f));
  // Six messages for seven requests, login included: one login, one attr.get shared by a and b,
  // two attr.set and two logic.incVar.
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 6; }));
  // Reaching six does not rule out a seventh, so a few more frames run before the counts are
  // checked.
  Frames(5);
  EXPECT_EQ(peer.MessagesOfType("attr.get").size(), 1u);
  EXPECT_EQ(peer.MessagesOfType("attr.set").size(), 2u) << "separately built nested maps differ";
  EXPECT_EQ(peer.MessagesOfType("logic.incVar").size(), 2u);
  // Five replies serve six handlers, because the single attr.get reply has to reach both a and b.
  for (auto& answer : answers) answer();
  ASSERT_TRUE(PumpUntil(driver, [&] { return a.calls && b.calls && c.calls && d.calls && e.calls && f.calls; }));
  Frames(10);
  for (Answer* x : {&a, &b, &c, &d, &e, &f}) EXPECT_EQ(x->calls, 1);
}

// Replies reach their requests through the communicator's index: however
// many wait, none adds a handler of its own to the message event, and equal
// bodies still merge whatever the order of their keys.
TEST_F(CommunicatorTest, PendingRequestsAddNoMessageHandlersAndMergeByContent) {
  std::vector<std::function<void()>> answers;
  Respond([&](const TrelkObject& m, const auto& reply) {
    answers.push_back([reply, t = TypeOf(m), id = IdOf(m)] { reply(Reply(t, "ok", id)); });
  });
  StartAndLogin();
  // Taken after the login, so that handlers added while logging in do not blur the comparison.
  const std::size_t handlers = comm->MessageReceived.Count();
  // Sized once and never grown: each handler refers to an element, and a reallocation would leave
  // those references dangling.
  std::vector<Answer> got(200);
  for (int i = 0; i < 200; ++i)
    comm->CreateRequest("attr.get", Map({{"key", "k" + std::to_string(i)}}))->Request(Into(got[i]));
  Answer first, reordered;
  comm->CreateRequest("car.get", Map({{"a", 1}, {"b", "x"}}))->Request(Into(first));
  // One frame lets the first car.get get its id, which the equal request after it can then share.
  Frames(1);
  comm->CreateRequest("car.get", Map({{"b", "x"}, {"a", 1}}))->Request(Into(reordered));
  EXPECT_EQ(comm->MessageReceived.Count(), handlers);
  // 202 is the login, the 200 attr.get with distinct keys and one car.get for the two merged
  // requests.
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 202; }));
  Frames(5);
  EXPECT_EQ(peer.MessagesOfType("car.get").size(), 1u);
  for (auto& answer : answers) answer();
  ASSERT_TRUE(PumpUntil(driver, [&] { return reordered.calls > 0 && got.back().calls > 0; }));
  Frames(5);
  for (const Answer& a : got) EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(reordered.calls, 1);
  EXPECT_TRUE(comm->Requests().empty());
}

// With 2 busy replies the third message gets "ok", so three are seen. With 4, the first message
// and its three retries all get "serviceOffline"; the retries are then used up and that code is
// handed to the caller after four messages.
TEST_F(CommunicatorTest, BusyServiceIsRetriedThreeTimesOneSecondApart) {
  for (int offline : {2, 4}) {
    SCOPED_TRACE(offline);
    std::atomic<int> seen{0};
    Respond([&seen, offline](const TrelkObject& m, const auto& reply) {
      int n = ++seen;
      reply(Reply(TypeOf(m), n <= offline ? "serviceOffline" : "ok", IdOf(m)));
    });
    // The second pass reuses the session of the first, as the login is still valid.
    if (!comm->LoggedIn()) StartAndLogin();
    Answer a;
    comm->CreateRequest("shop.buy", Map({{"i", offline}}))->Request(Into(a));
    ASSERT_TRUE(PumpUntil(driver, [&] { return seen == 1; }));
    for (int round = 0; round < 4 && a.calls == 0; ++round) {
      int before = seen;
      // Zero-length frames first let the busy reply arrive, so that the delay starts before time
      // moves. Then 0.9 s must bring no resend, and 0.2 s more carries the clock to 1.1 s, past
      // the one-second delay.
      Frames(3);
      driver.RunFor(0.9, 0.1);
      EXPECT_EQ(seen.load(), before) << "no resend before the delay";
      driver.RunFor(0.2, 0.1);
      // A short look, not a wait: a long one outlasts the idle link's check.
      PumpUntil(driver, [&] { return seen > before || a.calls > 0; }, std::chrono::milliseconds(3000));
    }
    ASSERT_TRUE(PumpUntil(driver, [&] { return a.calls == 1; }));
    EXPECT_EQ(a.code, offline == 2 ? "ok" : "serviceOffline");
    EXPECT_EQ(seen.load(), offline == 2 ? 3 : 4);
    auto sent = peer.MessagesOfType("shop.buy");
    EXPECT_NE(IdOf(*sent[sent.size() - 1]), IdOf(*sent[sent.size() - 2])) << "each attempt gets a new id";
  }
}

TEST_F(CommunicatorTest, RequestsWaitForLoginOrRefuseWhenWaitingIsOff) {
  Respond([](const TrelkObject& m, const auto& reply) { reply(Reply(TypeOf(m), "ok", IdOf(m))); });
  LogCapture log;
  Answer early;
  // Issued before StartCommunicator, so there is no connection yet; the request is kept and goes
  // out after the login.
  comm->CreateRequest("vars.getAll", Map({{"token", "tok"}}))->Request(Into(early));
  DebugLogger::Flush();
  EXPECT_TRUE(log.Contains("[TrelkCommunicatorRequest] Waiting for login - vars.getAll"));
  // The search includes the closing quote because a bare "tok" would also match the key name
  // "token". What must not appear in the log is the value.
  EXPECT_FALSE(log.Contains("tok\""));
  StartAndLogin();
  ASSERT_TRUE(PumpUntil(driver, [&] { return early.calls == 1; }));
  EXPECT_EQ(early.code, "ok");
  auto sent = peer.MessagesOfType("vars.getAll");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0]->SafeGetValue("data").AsObject()->ContainsKey("ckey")) << "sent after the login";

  comm->Disconnect();
  ASSERT_TRUE(PumpUntil(driver, [&] { return !failures.empty(); }));
  // With waiting off, a request made while logged out is answered inside Request itself, which is
  // why the codes below are checked without pumping a frame.
  comm->AllowRequestsToWaitForLogin = false;
  Answer refused, invalid;
  comm->CreateRequest("vars.getAll")->Request(Into(refused));
  EXPECT_EQ(refused.code, "notReady");
  // No type is given and the body has no "t" to take one from, so the request is refused as
  // invalid before the login state matters.
  comm->CreateRequest("", Map({{"x", 1}}))->Request(Into(invalid));
  EXPECT_EQ(invalid.code, "invalidData");
  // An empty type is filled from the body's "t". A null handler is accepted too.
  auto fromBody = comm->CreateRequest("", Map({{"t", "vars.getAll"}}));
  fromBody->Request(nullptr);
  EXPECT_EQ(fromBody->MessageType, "vars.getAll");
}

// Follows the room flag from unknown to joined to dead, and checks for each state whether a room
// request is sent, held, dropped or refused.
TEST_F(CommunicatorTest, RoomMessagesWaitForAJoinedRoom) {
  Respond([](const TrelkObject& m, const auto& reply) {
    if (TypeOf(m) == "room.join") reply(Reply("room.join", "ok", IdOf(m)));
    if (TypeOf(m) == "room.event") reply(Reply("room.event", "ok", IdOf(m)));
  });
  StartAndLogin();
  Answer held, leave;
  comm->CreateRequest("room.leave")->Request(Into(leave));
  Frames(3);
  EXPECT_EQ(leave.calls, 0) << "room flag unknown: the leave is sent, never answered";
  comm->CreateRequest("room.event", Map({{"actionID", "game.ready"}}))->Request(Into(held));
  Frames(5);
  EXPECT_TRUE(peer.MessagesOfType("room.event").empty());
  // The answer to room.join sets the room flag, and that releases the held room.event; the join
  // needs no handler for this to work.
  comm->CreateRequest("room.join", Map({{"roomID", 7}}))->Request(nullptr);
  ASSERT_TRUE(PumpUntil(driver, [&] { return held.calls == 1; }));
  EXPECT_EQ(comm->RoomJoined(), std::optional<bool>(true));
  EXPECT_EQ(peer.MessagesOfType("room.event").size(), 1u);

  // A dead room drops held room requests without an answer.
  Answer dropped;
  // Pushed straight from the server with id 0, with no request behind it, and still turns the flag
  // from joined to not joined.
  peer.Server().SendBinary(Reply("room.dead", "ok", 0));
  ASSERT_TRUE(PumpUntil(driver, [&] { return comm->RoomJoined() == std::optional<bool>(false); }));
  auto waiting = comm->CreateRequest("room.event", Map({{"actionID", "x"}}));
  waiting->Request(Into(dropped));
  EXPECT_TRUE(waiting->WaitingForRoomJoined);
  peer.Server().SendBinary(Reply("room.dead", "ok", 0));
  ASSERT_TRUE(PumpUntil(driver, [&] { return waiting->Disposed(); }));
  EXPECT_EQ(dropped.calls, 0);
  Answer leaveAgain;
  // Now the flag is known to be false, so the leave is refused at once and not sent, unlike the
  // first leave, which went out while the flag was unknown.
  comm->CreateRequest("room.leave")->Request(Into(leaveAgain));
  EXPECT_EQ(leaveAgain.code, "notReady") << "leaving a room the player is not in";
}

TEST_F(CommunicatorTest, ReconnectsAfterAGrowingDelayAndResendsPendingRequests) {
  std::vector<std::function<void()>> hold;
  Respond([&](const TrelkObject& m, const auto& reply) {
    hold.push_back([reply, t = TypeOf(m), id = IdOf(m)] { reply(Reply(t, "ok", id)); });
  });
  StartAndLogin();
  Answer pending;
  comm->CreateRequest("car.list", Map({{"all", true}}))->Request(Into(pending));
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() >= 2; }));
  std::int32_t firstId = IdOf(*peer.MessagesOfType("car.list")[0]);

  // Cuts the link while car.list is sent but unanswered. The request must survive the loss, which
  // is reported with true because a reconnect is due.
  peer.Server().DropAll();
  ASSERT_TRUE(PumpUntil(driver, [&] { return !failures.empty(); }));
  EXPECT_EQ(failures, std::vector<bool>{true});
  EXPECT_EQ(comm->RestoreConnectionAttempt(), 1);
  // Engine time stops at 0.7 s, short of the 0.75 s delay. The real pause after it gives a socket
  // opened too early time to reach the server and be counted.
  driver.RunFor(0.7, 0.05);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(peer.Server().OpenedCount(), 1) << "no reconnect before 0.75 s";
  // Brings the total to 1.3 s, beyond the longest first wait that the last test accepts, 1.28 s.
  driver.RunFor(0.6, 0.05);
  ASSERT_TRUE(PumpUntil(driver, [&] { return logins == 2; }));
  EXPECT_EQ(comm->RestoreConnectionAttempt(), 0) << "an open resets the count";
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.MessagesOfType("car.list").size() == 2; }));
  EXPECT_GT(IdOf(*peer.MessagesOfType("car.list")[1]), firstId) << "resent under a new id";
  // Releases the kept replies for both sends; the one with the new id answers the request.
  for (auto& h : hold) h();
  ASSERT_TRUE(PumpUntil(driver, [&] { return pending.calls == 1; }));
}

TEST_F(CommunicatorTest, WithoutAttemptsEveryLossFailsOnceAndAnswersRequestsWithConnectionLost) {
  // No attempts allowed: the first loss is final, so failure is reported with false and pending
  // requests are settled instead of being kept for a resend.
  comm->RestoreConnectionAttempts = 0;
  Respond(nullptr);
  StartAndLogin();
  Answer sent, room;
  comm->CreateRequest("car.list")->Request(Into(sent));
  comm->CreateRequest("room.move")->Request(Into(room));  // held for a room, never sent
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() >= 2; }));
  peer.Server().CloseAll();
  ASSERT_TRUE(PumpUntil(driver, [&] { return !failures.empty(); }));
  // Three seconds is well past the first reconnect delay, so a reconnect or a second failure event
  // would show in the checks below.
  driver.RunFor(3.0, 0.1);
  EXPECT_EQ(failures, std::vector<bool>{false});
  EXPECT_TRUE(comm->Requests().empty());
  // The request that was sent and the one still held for a room end alike, each with exactly one
  // "connectionLost".
  for (const Answer* a : {&sent, &room}) {
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(a->code, "connectionLost");
  }
  EXPECT_EQ(peer.Server().OpenedCount(), 1);
}

// A request held for a room takes a push of its type as its answer.
TEST_F(CommunicatorTest, AHeldRoomRequestTakesAPushOfItsTypeAsItsAnswer) {
  // Kept on the peer's thread under its lock: seen once the peer lists the
  // message that brought it.
  std::function<void(std::vector<std::uint8_t>)> send;
  Respond([&](const TrelkObject&, const auto& reply) { send = reply; });
  StartAndLogin();
  Answer held;
  comm->CreateRequest("room.state")->Request(Into(held));
  // Any frame gives the test a way to push.
  comm->CreateRequest("car.list")->Request(nullptr);
  ASSERT_TRUE(PumpUntil(driver, [&] { return !peer.MessagesOfType("car.list").empty(); }));
  send(Reply("room.state", "ok", 77, Map({{"v", 1}})));  // another request's answer
  send(Reply("room.state", "ok", 0, Map({{"v", 2}})));
  // The reply with id 77 went out first, so v equal to 2 shows that it was passed over and the
  // push with id 0 was taken.
  ASSERT_TRUE(PumpUntil(driver, [&] { return held.calls > 0; }));
  Frames(3);
  EXPECT_EQ(held.calls, 1);
  EXPECT_EQ(held.data->SafeGetValue<int>("v", 0), 2);
}

// While a busy service's retry waits, an answer of the request still counts.
TEST_F(CommunicatorTest, AnAnswerDuringTheBusyRetryWaitIsTheAnswer) {
  std::function<void(std::vector<std::uint8_t>)> send;
  std::int32_t id = 0;
  Respond([&](const TrelkObject& m, const auto& reply) {
    if (TypeOf(m) != "attr.get") return;
    id = IdOf(m);
    send = reply;
    reply(Reply("attr.get", "serviceOffline", id));
  });
  StartAndLogin();
  Answer a;
  comm->CreateRequest("attr.get")->Request(Into(a));
  // `id` and `send` are kept under the peer's lock: seen once it lists the message.
  ASSERT_TRUE(PumpUntil(driver, [&] { return !peer.MessagesOfType("attr.get").empty(); }));
  Frames(5);  // the retry is waiting now
  // The same id has already been answered with "serviceOffline", yet it stays valid until the
  // retry goes out under a new one.
  send(Reply("attr.get", "ok", id, Map({{"v", 5}})));
  ASSERT_TRUE(PumpUntil(driver, [&] { return a.calls > 0; }));
  // Two seconds cover the one-second retry delay, so a retry that was not cancelled would appear
  // as a second attr.get.
  driver.RunFor(2.0, 0.1);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(a.code, "ok");
  EXPECT_EQ(peer.MessagesOfType("attr.get").size(), 1u) << "the answered request is not sent again";
}

// Reconnect attempts are left at their default here, so the single false shows that a deliberate
// Disconnect skips them. The user name is cleared as well.
TEST_F(CommunicatorTest, DisconnectFailsWithoutReconnecting) {
  Respond(nullptr);
  StartAndLogin();
  comm->Disconnect();
  ASSERT_TRUE(PumpUntil(driver, [&] { return !failures.empty(); }));
  driver.RunFor(3.0, 0.1);
  EXPECT_EQ(failures, std::vector<bool>{false});
  EXPECT_EQ(peer.Server().OpenedCount(), 1);
  EXPECT_EQ(comm->UserName(), "");
}

// Login failures end with the socket closed before ConnectionFailed, so a
// later StartCommunicator connects again.
TEST_F(CommunicatorTest, LoginFailuresCloseTheSocketBeforeReportingFailure) {
  comm->RestoreConnectionAttempts = 0;
  for (std::string code : {"gameServersOffline", "wrongPassword"}) {
    SCOPED_TRACE(code);
    failures.clear();
    // Set directly on the peer because Respond would answer each login with "ok".
    peer.SetResponder([code](const TrelkObject& m, const auto& reply) {
      if (TypeOf(m) == "user.login") reply(Reply("user.login", code, IdOf(m)));
    });
    std::vector<bool> connectedWhenFailed;
    // Notes the connection state at the moment the event is raised; checking later could not show
    // which came first. The handler refers to a vector local to this pass, so it is removed before
    // the pass ends.
    auto token = comm->ConnectionFailed.Add([&](bool) { connectedWhenFailed.push_back(comm->Connected()); });
    int opened = peer.Server().OpenedCount();
    comm->StartCommunicator(true);
    ASSERT_TRUE(PumpUntil(driver, [&] { return !failures.empty(); }));
    Frames(10);
    EXPECT_EQ(failures, std::vector<bool>{false});
    EXPECT_EQ(connectedWhenFailed, std::vector<bool>{false});
    // Exactly one new connection per pass, counted from the value taken before the start, as the
    // server's count runs on across passes.
    EXPECT_EQ(peer.Server().OpenedCount(), opened + 1);
    EXPECT_TRUE(peer.Server().WaitForOpenCount(0));
    comm->ConnectionFailed.Remove(token);
  }
}

// A login refused as "wrongToken" or "userNotFound" is tried again a few
// times in a row, then the authorisation fails for good; the one who logged
// in hears its own answer before the next login goes out.
TEST_F(CommunicatorTest, RefusedLoginsAreRetriedAFewTimesThenFailForGood) {
  comm->RestoreConnectionAttempts = 0;
  for (std::string code : {"wrongToken", "userNotFound"}) {
    SCOPED_TRACE(code);
    failures.clear();
    peer.SetResponder([code](const TrelkObject& m, const auto& reply) {
      if (TypeOf(m) == "user.login") reply(Reply("user.login", code, IdOf(m)));
    });
    // Logs in as a provider does: straight through the client, waiting for
    // its own id, and not reporting a refusal (the communicator decides).
    std::int32_t sent = 0;
    int ownAnswers = 0;
    // Replaces the fixture's authorizer. `sent` keeps just the latest login id, so if the next
    // login went out before the previous answer was heard, that answer would no longer match and
    // ownAnswers would fall behind the number of logins.
    comm->SetAuthorizer([&](TrelkCommunicator::AuthResultHandler) {
      sent = comm->Client()->SendRequest("user.login", Map({{"auth", "secret"}}));
    });
    platform::engine::ScopedConnection heard = comm->MessageReceived.Connect(
        [&](const std::string& t, const std::string&, const TrelkObjectPtr&, std::int32_t id) {
          if (t == "user.login" && id == sent) ++ownAnswers;
        });
    // The peer keeps the messages of the first pass, so the logins of this pass are counted as a
    // difference.
    const std::size_t before = peer.MessagesOfType("user.login").size();
    comm->StartCommunicator(true);
    ASSERT_TRUE(PumpUntil(driver, [&] { return !failures.empty(); }));
    Frames(30);
    const std::size_t logins = peer.MessagesOfType("user.login").size() - before;
    EXPECT_EQ(logins, 4u);  // the first and three more
    EXPECT_EQ(ownAnswers, static_cast<int>(logins));
    EXPECT_EQ(failures, std::vector<bool>{false});
    EXPECT_FALSE(comm->Connected());
  }
}

TEST_F(CommunicatorTest, FailingHandlerDoesNotStopTheNext) {
  Respond(nullptr);
  int second = 0;
  // Added before the counting handler, so the exception is thrown while the later handler still
  // waits for its turn.
  comm->MessageReceived.Add([](const std::string& t, const std::string&, const TrelkObjectPtr&, std::int32_t) {
    if (t == "push.x") throw std::runtime_error("handler broke");
  });
  comm->MessageReceived.Add([&](const std::string& t, const std::string&, const TrelkObjectPtr&, std::int32_t) {
    if (t == "push.x") ++second;
  });
  StartAndLogin();
  LogCapture log;
  peer.Server().SendBinary(Reply("push.x", "ok", 0));
  ASSERT_TRUE(PumpUntil(driver, [&] { return second == 1; }));
  DebugLogger::Flush();
  std::size_t lines = 0;
  for (auto& l : log.Lines()) lines += l.text.find("handler broke") != std::string::npos;
  // The exception is logged, and once: neither swallowed nor repeated for the second handler.
  EXPECT_EQ(lines, 1u);
}

TEST_F(CommunicatorTest, FireAndForgetIsDroppedAFrameAfterItLeaves) {
  Respond(nullptr);
  StartAndLogin();
  comm->Request("badge.get", Map({{"k", 1}}));
  // This shared pointer keeps the request alive after the communicator drops it, so its state can
  // still be read. The id is already set when Request returns, without a frame in between.
  auto request = comm->Requests().back();
  EXPECT_EQ(request->MessageType, "badge.get");
  EXPECT_NE(request->RequestId(), 0);
  EXPECT_FALSE(request->Disposed()) << "still registered until the next frame";
  driver.Frame(0.0);
  EXPECT_TRUE(request->Disposed());
  for (auto& r : comm->Requests()) EXPECT_NE(r, request);
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.MessagesOfType("badge.get").size() == 1; }));
}

TEST_F(CommunicatorTest, ActionRunShortcutsBuildTheBody) {
  auto bare = comm->CreateActionRunRequest("chest.unlock");
  EXPECT_EQ(bare->MessageType, "action.run");
  EXPECT_EQ(bare->Data->Count(), 1u);
  EXPECT_EQ(bare->Data->SafeGetValue<std::string>("actionID", ""), "chest.unlock");
  auto params = Map({{"chestID", 4}});
  auto withParams = comm->CreateActionRunRequest("chest.unlock", params);
  // The caller's own map becomes the body, with no copy made: "actionID" is added to it after the
  // existing keys, so the caller sees its map changed.
  EXPECT_EQ(withParams->Data, params);
  EXPECT_EQ((std::vector<std::string>{params->begin()->first, std::next(params->begin())->first}),
            (std::vector<std::string>{"chestID", "actionID"}));
  // Creating a request registers it even if it is never sent; DisposeRequests clears such requests
  // too.
  EXPECT_EQ(comm->Requests().size(), 2u);
  comm->DisposeRequests();
  EXPECT_TRUE(comm->Requests().empty());
}

// Ten reconnects, each delayed by 0.75 s more than the last, then the
// eleventh loss in a row gives up.
TEST(CommunicatorReconnect, TenAttemptsWithGrowingDelaysThenGiveUp) {
  EngineDriver driver;
  TrelkConfig::Reset();
  auto urls = std::make_shared<TrelkList>();
  // A URL that refuses connections makes each attempt fail, so no open ever resets the attempt
  // count and the delays keep growing.
  urls->push_back(test_support::WsTestServer::RefusingUrl());
  TrelkConfig::Init(*Map({{"server_urls", urls}}));
  TrelkCommunicator* comm = TrelkCommunicator::Instance();
  std::vector<std::pair<bool, double>> failures;
  comm->ConnectionFailed.Add(
      [&](bool restore) { failures.emplace_back(restore, platform::engine::Time::RealtimeSinceStartupAsDouble()); });
  comm->StartCommunicator(true);
  // Small frames with a short real pause; the reconnect delay is measured
  // on the main thread, from the failure to the end of the wait, so socket
  // latency does not enter it.
  LogCapture log;
  std::vector<double> waits;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The deadline is real time and guards against a hang. The ten waits add up to 41.25 s of engine
  // time at least, a little over 2000 frames of 0.02 s.
  while (failures.size() < 11 && std::chrono::steady_clock::now() < deadline) {
    driver.Frame(0.02);
    DebugLogger::Flush();
    // Counts the finished waits in the whole log so far; a rise since the last frame marks the end
    // of one more wait, and the engine time is noted in that frame.
    std::size_t done = 0;
    for (auto& line : log.Lines()) done += line.text.find("WaitAndInitClient - delay finished") != std::string::npos;
    if (done > waits.size()) waits.push_back(platform::engine::Time::RealtimeSinceStartupAsDouble());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Twenty seconds is more than an eleventh delay of 8.25 s would need, so a further attempt would
  // add a twelfth failure.
  driver.RunFor(20.0, 0.5);
  ASSERT_EQ(failures.size(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(failures[i].first);
  EXPECT_FALSE(failures[10].first);
  ASSERT_EQ(waits.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    // Wait i starts at failure i. The first must last between 0.75 and 1.28 s and the tenth
    // between 7.5 and 8.03 s; the 0.03 covers the frame length by which an end can be noticed
    // late.
    double wait = waits[i] - failures[i].second;
    EXPECT_GE(wait, 0.75 * (i + 1) - 0.001) << i;
    EXPECT_LE(wait, 0.75 * (i + 1) + 0.5 + 0.03) << i;
  }
  // Done by hand because this test has no fixture TearDown to reset the configuration.
  TrelkConfig::Reset();
}

}  // namespace
