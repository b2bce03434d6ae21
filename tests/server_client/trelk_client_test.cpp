/*
 * Drives a client, and in one test the bare socket wrapper, against scripted test servers and
 * checks envelopes, login tracking, waits, time-outs and the move between addresses. The fixture
 * sets up the shared configuration, creates the client and hangs counting listeners on it. Time
 * moves when a test runs the engine driver, while traffic crosses real sockets, so a test takes a
 * count, acts, and pumps until the count has grown. Time limits are checked from both sides, by
 * running to just short of the limit and then just past it.
 */
#include "server_client/trelk_client.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/game_server_peer.h"
#include "platform/engine/log.h"
#include "platform/net/net_activity.h"
#include "platform/net/web_socket_client.h"
#include "server_client/debug_logger.h"
#include "server_client/trelk_config.h"
#include "server_client/web_socket_wrapper.h"
#include "support/object_keys.h"

namespace {

using namespace server_client;
using test_support::EngineDriver;
using test_support::GameServerPeer;
using test_support::PumpUntil;
using test_support::WsTestServer;
using platform::engine::LogCapture;

using test_support::Keys;

// Resets first so that addresses from an earlier test don't remain. The order of the list matters:
// the client starts at the first address and moves down it when a connection fails. The default
// key is the text the envelope test looks for in messages and in the log.
void Configure(const std::vector<std::string>& urls, const std::string& key = "client-abcdefabcdef") {
  TrelkConfig::Reset();
  auto list = std::make_shared<TrelkList>();
  for (auto& u : urls) list->push_back(u);
  TrelkObject config;
  config.Set("client_key", key);
  config.Set("server_urls", list);
  TrelkConfig::Init(config);
}

// The counts are atomic and the list has a mutex because listeners may run on another thread than
// the one that reads them. Hold the mutex for any access to received.
struct Counters {
  std::atomic<int> opened{0}, closed{0}, logins{0}, messages{0};
  std::mutex mutex;
  std::vector<std::pair<std::string, std::int32_t>> received;
};

// GoogleTest builds a new fixture for each test, so counts start at zero and request ids at 1.
// Within one test they carry on across reconnects, which is why looping tests compare with a count
// taken beforehand.
class TrelkClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Configure({peer.Url()});
    client = TrelkClient::Create();
    client->ConnectionOpened.Add([this] { ++counts.opened; });
    client->ConnectionClosed.Add([this] { ++counts.closed; });
    client->LoginSucceeded.Add([this] { ++counts.logins; });
    client->MessageReceived.Add([this](const std::string& t, const std::string&, const TrelkObjectPtr&, std::int32_t id) {
      std::lock_guard lock(counts.mutex);
      counts.received.emplace_back(t, id);
      // Raised after the entry is stored, so a test that sees the new count also finds the message
      // in received.
      ++counts.messages;
    });
  }
  // The listeners capture this and write to counts, which is destroyed before client because
  // members go in reverse order. The link is therefore closed here, while both still exist.
  void TearDown() override {
    client->Disconnect(false);
    TrelkConfig::Reset();
  }
  // Connect returns before the socket is open, so the driver has to be pumped until it is. Returns
  // void because ASSERT_TRUE needs that of its function.
  void Open() {
    client->Connect();
    ASSERT_TRUE(PumpUntil(driver, [&] { return client->Connected(); }));
  }
  // On a fresh client this uses id 1 and leaves one message at the peer, so tests that call it
  // wait for a size of 2 after their own first request.
  void Login() {
    Open();
    int before = counts.messages;
    client->SendRequest("user.login", std::make_shared<TrelkObject>(TrelkObject{{"auth", "secret"}}));
    // Logged in, and the answer has reached the listeners.
    ASSERT_TRUE(PumpUntil(driver, [&] { return client->LoggedIn() && counts.messages > before; }));
  }

  GameServerPeer peer;
  EngineDriver driver;
  std::shared_ptr<TrelkClient> client;
  Counters counts;
};

TEST_F(TrelkClientTest, EnvelopeKeysCkeyAndIdsAcrossReconnects) {
  LogCapture log;
  // The closed request returns 0 and uses up no number: the first one after Open still gets 1.
  EXPECT_EQ(client->SendRequest("vars.getAll", nullptr), 0) << "nothing is numbered while closed";
  Open();
  auto body = std::make_shared<TrelkObject>(TrelkObject{{"a", 1}});
  EXPECT_EQ(client->SendRequest("attr.get", body), 1);
  EXPECT_EQ(client->SendRequest("vars.getAll", nullptr), 2);
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 2; }));
  auto sent = peer.Messages();
  // Key order is part of the check. With a body the id comes last and ckey follows the caller's
  // own keys; without one the id comes before a data map made just for ckey.
  EXPECT_EQ(Keys(*sent[0]), (std::vector<std::string>{"t", "data", "id"}));
  EXPECT_EQ(Keys(*sent[0]->SafeGetValue("data").AsObject()), (std::vector<std::string>{"a", "ckey"}));
  EXPECT_EQ(Keys(*sent[1]), (std::vector<std::string>{"t", "id", "data"}));
  auto ckeyOnly = sent[1]->SafeGetValue("data").AsObject();
  EXPECT_EQ(Keys(*ckeyOnly), (std::vector<std::string>{"ckey"}));
  EXPECT_EQ(ckeyOnly->SafeGetValue<std::string>("ckey", ""), "client-abcdefabcdef");
  // The exact bytes of the bodiless envelope.
  TrelkObject expected;
  // Set in the order t, id, data, since the comparison below is byte for byte.
  expected.Set("t", "vars.getAll");
  expected.Set("id", 2);
  expected.Set("data", std::make_shared<TrelkObject>(TrelkObject{{"ckey", "client-abcdefabcdef"}}));
  EXPECT_EQ(peer.Server().Frames()[1].bytes, test_support::Encode(expected));
  EXPECT_FALSE(log.Contains("client-abcdefabcdef")) << "the client key is masked in the log";

  client->SendRequest("user.login", std::make_shared<TrelkObject>(TrelkObject{{"auth", "secret"}}));
  ASSERT_TRUE(PumpUntil(driver, [&] { return client->LoggedIn(); }));
  EXPECT_EQ(client->ConnectionId(), "c-1");
  EXPECT_EQ(counts.logins, 1);
  EXPECT_FALSE(log.Contains("secret"));
  EXPECT_TRUE(log.Contains("\"auth\":\"***\""));

  client->SendRequest("attr.get", std::make_shared<TrelkObject>(TrelkObject{{"b", 2}}));
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 4; }));
  // Once logged in, the client leaves ckey out of the body.
  EXPECT_FALSE(peer.Messages()[3]->SafeGetValue("data").AsObject()->ContainsKey("ckey"));
  // Ids 1 and 2 went out before the login, which took 3, so this request is 4, at index 3.
  EXPECT_EQ(peer.Messages()[3]->SafeGetValue<std::int32_t>("id", 0), 4);

  client->Disconnect(true);
  // Checked without pumping, so the closed listener must have run by the time Disconnect(true)
  // returns.
  EXPECT_EQ(counts.closed, 1);
  Open();
  EXPECT_EQ(client->SendRequest("vars.getAll", nullptr), 5) << "ids continue after a reconnect";
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 5; }));
  EXPECT_TRUE(peer.Messages()[4]->SafeGetValue("data").AsObject()->ContainsKey("ckey"))
      << "a new socket is not logged in";
}

TEST_F(TrelkClientTest, SendsAtMostOneMessagePerFrame) {
  Open();
  for (int i = 0; i < 3; ++i) client->SendRequest("m", nullptr);
  EXPECT_EQ(client->QueuedCount(), 3u);
  // Three queued requests shrink to 2, 1 and 0. The frames last 0.0 seconds, so it is the frame
  // and not elapsed time that releases a message.
  for (std::size_t left : {2u, 1u, 0u}) {
    driver.Frame(0.0);
    EXPECT_EQ(client->QueuedCount(), left);
  }
  ASSERT_TRUE(peer.WaitForMessages(3));
  auto sent = peer.Messages();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sent[i]->SafeGetValue<std::int32_t>("id", 0), i + 1);
}

TEST_F(TrelkClientTest, LoginTrackingAcceptsOkAndAlreadyLoggedInOnly) {
  struct Case {
    std::string code;
    bool loggedIn;
  };
  for (const Case& c : {Case{"ok", true}, Case{"alreadyLoggedIn", true}, Case{"wrongToken", false}}) {
    SCOPED_TRACE(c.code);
    // Answers the login alone, echoing its id. The code is captured by copy because the peer holds
    // the responder beyond this round of the loop.
    peer.SetResponder([code = c.code](const TrelkObject& m, const auto& reply) {
      if (m.SafeGetValue<std::string>("t", "") == "user.login")
        reply(test_support::Reply("user.login", code, m.SafeGetValue<std::int32_t>("id", 0)));
    });
    std::string failed;
    auto token = client->LoginFailed.Add([&](const std::string& code) { failed = code; });
    int before = counts.messages;
    Open();
    client->SendRequest("user.login", nullptr);
    // Waits for the answer rather than for LoggedIn, which would not come true in the wrongToken
    // case.
    ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > before; }));
    EXPECT_EQ(client->LoggedIn(), c.loggedIn);
    EXPECT_EQ(failed, c.loggedIn ? "" : c.code);
    // The listener refers to this round's local string, so it has to go before the string does.
    client->LoginFailed.Remove(token);
    // Drops the login as well, so that the next case starts logged out on a new socket.
    client->Disconnect(false);
  }
}

// The game waits on a request until its own answer: a push the server sends
// meanwhile answers nothing, and a closed link ends every wait.
TEST_F(TrelkClientTest, ARequestIsWaitedOnUntilTheAnswerWithItsId) {
  using platform::net::NetActivity;
  Login();
  // Pending is shared by all network activity, so the login's own share must drain before the
  // request is measured.
  ASSERT_TRUE(PumpUntil(driver, [&] { return NetActivity::Pending() == 0; }));
  const std::int32_t id = client->SendRequest("chest.get", nullptr);
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 2; }));
  int before = counts.messages;
  // Request ids start at 1, so a reply with id 0 matches no request and counts as a push.
  peer.Server().SendBinary(test_support::Reply("game.finished", "ok", 0));
  ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > before; }));
  EXPECT_GT(NetActivity::Pending(), 0u) << "a push is not the answer";
  peer.Server().SendBinary(test_support::Reply("chest.get", "ok", id));
  // The push already brought the count to before + 1; one more means the real answer has been
  // handled.
  ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > before + 1; }));
  EXPECT_EQ(NetActivity::Pending(), 0u);

  client->SendRequest("chest.get", nullptr);
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 3; }));
  EXPECT_GT(NetActivity::Pending(), 0u);
  client->Disconnect(false);
  ASSERT_TRUE(PumpUntil(driver, [&] { return NetActivity::Pending() == 0; })) << "a closed link ends the wait";
}

// An answer that never comes is waited on for a bounded time only.
TEST_F(TrelkClientTest, AnUnansweredRequestIsWaitedOnForItsBoundOnly) {
  using platform::net::NetActivity;
  Login();
  ASSERT_TRUE(PumpUntil(driver, [&] { return NetActivity::Pending() == 0; }));
  // The bound is a static shared by every client, so the old value is kept and put back at the
  // end.
  const double wait = TrelkClient::ANSWER_WAIT.load();
  TrelkClient::ANSWER_WAIT = 2.0;
  client->SendRequest("chest.get", nullptr);
  ASSERT_TRUE(PumpUntil(driver, [&] { return peer.Messages().size() == 2; }));
  // Past the socket's own wait: a push takes that one.
  int before = counts.messages;
  peer.Server().SendBinary(test_support::Reply("game.finished", "ok", 0));
  ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > before; }));
  driver.RunFor(1.0);
  EXPECT_GT(NetActivity::Pending(), 0u);
  // 1.0 s is inside the bound of 2.0 and 1.0 + 1.5 = 2.5 s is past it. The total stays below the
  // roughly five seconds after which a silent link is closed, since a close would end the wait
  // too.
  driver.RunFor(1.5);
  EXPECT_EQ(NetActivity::Pending(), 0u);
  TrelkClient::ANSWER_WAIT = wait;
}

TEST_F(TrelkClientTest, BadFramesAreDroppedAndTheLinkCarriesOn) {
  Login();
  LogCapture log;
  int before = counts.messages;
  peer.Server().SendText("not a message");
  peer.Server().SendBinary({0x01});                     // an integer, not a map
  peer.Server().SendBinary({0x82, 0xa1, 0x74});         // a map cut short
  peer.Server().SendBinary({0xc1});                     // a byte no form uses
  // Sent last on purpose: frames of one connection arrive in order, so once this one is counted
  // the four bad ones have been dealt with. Each of those must log at least one warning.
  peer.Server().SendBinary(test_support::Reply("push.x", "ok", 0));
  ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > before; }));
  EXPECT_EQ(counts.messages, before + 1);
  std::lock_guard lock(counts.mutex);
  EXPECT_EQ(counts.received.back().first, "push.x");
  EXPECT_TRUE(client->LoggedIn());
  EXPECT_GE(log.Count(platform::engine::LogLevel::Warning), 4u);
}

TEST_F(TrelkClientTest, KeepAlivePingsAfterThirtySecondsOfSilenceOnly) {
  Login();
  LogCapture log;
  // Counts pings by their log lines. The flush comes first so that lines still held by the logger
  // are seen, and each comparison adds 0 or 1.
  auto pings = [&] {
    DebugLogger::Flush();
    std::size_t n = 0;
    for (const auto& line : log.Lines()) n += line.text.find("Heartbeat ping") != std::string::npos;
    return n;
  };
  // 29 s of silence, then a frame from the server postpones the ping.
  driver.RunFor(29.0);
  EXPECT_EQ(pings(), 0u);
  int before = counts.messages;
  peer.Server().SendBinary(test_support::Reply("push.x", "ok", 0));
  ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > before; }));
  // By now 58 s have been driven, but just 29 of them since the push, so the silence is still
  // under thirty seconds.
  driver.RunFor(29.0, 1.0);
  EXPECT_EQ(pings(), 0u);
  // 29 + 7 = 36 s of silence passes the thirty-second mark once, hence a single ping.
  driver.RunFor(7.0, 1.0);
  EXPECT_EQ(pings(), 1u);
  // The log shows that the client meant to ping; this shows that the ping reached the server.
  ASSERT_TRUE(peer.Server().WaitForPings(1));
  EXPECT_EQ(peer.Server().PingCount(), 1);
}

TEST_F(TrelkClientTest, DeadLinkAfterSilenceFollowingTheLastSend) {
  Login();
  LogCapture log;
  client->SendRequest("attr.get", nullptr);  // never answered
  // Sends the queued request without moving the clock, so the wait is measured from here.
  driver.Frame(0.0);
  driver.RunFor(4.9, 0.1);
  EXPECT_TRUE(client->Connected());
  // 4.9 s keeps the link and 4.9 + 0.3 = 5.2 s closes it, which places the limit at about five
  // seconds.
  driver.RunFor(0.3, 0.1);
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(counts.closed, 1);
  EXPECT_TRUE(log.Contains("CheckConnectionTask - Disconnect detected"));
  EXPECT_EQ(TrelkConfig::GetServerUrl(), peer.Url()) << "an opened socket does not rotate";
}

TEST_F(TrelkClientTest, AnswerWithinTheWindowKeepsTheLink) {
  Login();
  // Eleven seconds outlasts both the dead-link wait and the ten-second bound on a login.
  driver.RunFor(11.0, 0.5);  // the answered login set no time-out
  ASSERT_TRUE(client->Connected());
  peer.SetResponder([](const TrelkObject& m, const auto& reply) {
    reply(test_support::Reply(m.SafeGetValue<std::string>("t", ""), "ok", m.SafeGetValue<std::int32_t>("id", 0)));
  });
  int before = counts.messages;
  client->SendRequest("attr.get", nullptr);
  ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > before; }));
  // Six seconds is past the dead-link limit, so a check still armed after the answer would have
  // closed the link.
  driver.RunFor(6.0, 0.1);
  EXPECT_TRUE(client->Connected());
  EXPECT_EQ(counts.closed, 0);
}

// A login exchange that is never answered closes the link after ten
// seconds, so the reconnect policy can run: the login, and the registration
// and reset that come before it on a first start. An answered one, or
// another request, keeps it.
TEST_F(TrelkClientTest, AnUnansweredLoginExchangeClosesTheLinkAfterTenSeconds) {
  struct Case {
    const char* type;
    bool answered;
    bool closes;
  };
  const Case cases[] = {
      {"user.login", false, true},  {"auth.register", false, true}, {"auth.reset", false, true},
      {"auth.register", true, false}, {"attr.get", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.answered ? " answered" : " unanswered"));
    peer.SetResponder([answer = c.answered](const TrelkObject& m, const auto& reply) {
      if (answer)
        reply(test_support::Reply(m.SafeGetValue<std::string>("t", ""), "ok", m.SafeGetValue<std::int32_t>("id", 0)));
    });
    const int closedBefore = counts.closed;
    // Opened but not logged in, and that matters: after a login an unanswered attr.get closes the
    // link in about five seconds, as the dead-link test shows, and the ten-second rule could not
    // be seen.
    Open();
    // A new capture for each case, so a LoginTimeout line from an earlier one can't satisfy the
    // check below.
    LogCapture log;
    const std::size_t sent = peer.MessagesOfType(c.type).size();
    const int received = counts.messages;
    client->SendRequest(c.type, std::make_shared<TrelkObject>(TrelkObject{{"auth", "secret"}}));
    ASSERT_TRUE(PumpUntil(driver, [&] { return peer.MessagesOfType(c.type).size() > sent; }));
    if (c.answered) {
      ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > received; }));
    }
    driver.RunFor(9.5, 0.5);
    EXPECT_TRUE(client->Connected());
    // 9.5 s is short of the limit and 9.5 + 1.0 = 10.5 s is past it.
    driver.RunFor(1.0, 0.5);
    // The close itself is carried out by the socket's thread: wait for it.
    if (c.closes) {
      EXPECT_TRUE(PumpUntil(driver, [&] { return counts.closed - closedBefore == 1; }));
    }
    EXPECT_EQ(client->Connected(), !c.closes);
    EXPECT_EQ(counts.closed - closedBefore, c.closes ? 1 : 0);
    DebugLogger::Flush();
    EXPECT_EQ(log.Contains(std::string("LoginTimeout - no answer to ") + c.type), c.closes);
    client->Disconnect(false);
    peer.Server().ClearFrames();
  }
}

// However the transport ends the link, the log says why: a frame over the
// size limit, a cut connection, the server's own close.
TEST_F(TrelkClientTest, AClosedLinkLogsTheTransportsReason) {
  struct Case {
    const char* what;
    std::function<void()> close;
    const char* logged;
  };
  // The first case is one byte over the limit, the smallest size that breaks it. For the cut
  // connection just the prefix is compared, whatever reason text follows.
  const Case cases[] = {
      {"a frame over the limit",
       [&] { peer.Server().SendBinary(std::vector<std::uint8_t>(platform::net::WebSocketOptions::kMaxMessageBytes + 1)); },
       "[WebSocketWrapper] OnSocketClosed - read: The WebSocket message exceeded the locally configured limit"},
      {"a cut connection", [&] { peer.Server().DropAll(); }, "[WebSocketWrapper] OnSocketClosed - read: "},
      {"the server's close", [&] { peer.Server().CloseAll(); }, "[WebSocketWrapper] OnSocketClosed - closed cleanly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case ends with the link closed, so every round connects and logs in again on the same
    // client.
    Login();
    LogCapture log;
    const int closedBefore = counts.closed;
    c.close();
    ASSERT_TRUE(PumpUntil(driver, [&] { return counts.closed > closedBefore; }));
    DebugLogger::Flush();
    EXPECT_TRUE(log.Contains(c.logged));
  }
}

// An answer that comes back while the send is still finishing must still
// count: many quick exchanges, each followed by more than the dead-link wait.
TEST_F(TrelkClientTest, QuickAnswersNeverLeaveADeadLinkCheckArmed) {
  Login();
  peer.SetResponder([](const TrelkObject& m, const auto& reply) {
    reply(test_support::Reply(m.SafeGetValue<std::string>("t", ""), "ok", m.SafeGetValue<std::int32_t>("id", 0)));
  });
  // Each round runs 5.5 s, past the five-second limit, so a check left armed by one exchange
  // closes the link in that round. The loop then stops early and the expectations after it fail.
  for (int i = 0; i < 150 && client->Connected(); ++i) {
    int before = counts.messages;
    client->SendRequest("attr.get", nullptr);
    ASSERT_TRUE(PumpUntil(driver, [&] { return counts.messages > before; }));
    driver.RunFor(5.5, 0.5);
  }
  EXPECT_TRUE(client->Connected());
  EXPECT_EQ(counts.closed, 0);
}

// A server that refuses and one that accepts TCP but never completes the
// handshake both move the client on to the next address.
TEST(TrelkClientRotation, TimeOutAndRefusalMoveToTheNextAddress) {
  WsTestServer stalled(WsTestServer::Mode::StallHandshake);
  GameServerPeer good;
  // The order sets the path: refused first, then stalled, then the one that works.
  Configure({WsTestServer::RefusingUrl(), stalled.Url(), good.Url()});
  EngineDriver driver;
  LogCapture log;
  auto client = TrelkClient::Create();
  std::atomic<int> closed{0};
  client->ConnectionClosed.Add([&] { ++closed; });

  client->Connect();  // refused
  // A connection that fails before it opens is reported through ConnectionClosed too.
  ASSERT_TRUE(PumpUntil(driver, [&] { return closed == 1; }));
  EXPECT_EQ(TrelkConfig::GetServerUrl(), stalled.Url());

  client->Connect();  // hangs in the handshake
  // Time is run after the server has accepted the connection, so it passes while the handshake
  // hangs.
  ASSERT_TRUE(stalled.WaitForAccepted(1));
  driver.RunFor(2.9, 0.1);
  EXPECT_EQ(closed, 1) << "still waiting before the time-out";
  // 2.9 s is still waiting and 2.9 + 0.2 = 3.1 s has given up, so the limit lies at about three
  // seconds.
  driver.RunFor(0.2, 0.1);
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(log.Contains("[WebSocketWrapper] WaitForConnection - Connection timed out"));
  EXPECT_EQ(TrelkConfig::GetServerUrl(), good.Url());

  client->Connect();
  ASSERT_TRUE(PumpUntil(driver, [&] { return client->Connected(); }));
  // Longer than the time-out, so one still running after the open would show up here.
  driver.RunFor(4.0, 0.1);
  EXPECT_TRUE(client->Connected()) << "an opened socket is not timed out";
  client->Disconnect(false);
  TrelkConfig::Reset();
}

TEST(WebSocketWrapperTest, ReplacedOrDisconnectedSocketsNeverReportBack) {
  GameServerPeer peer;
  EngineDriver driver;
  LogCapture log;
  auto wrapper = WebSocketWrapper::Create();
  std::atomic<int> opened{0}, closed{0};
  wrapper->OnConnectionOpened = [&] { ++opened; };
  wrapper->OnConnectionClosed = [&] { ++closed; };

  // A handshake that never completes keeps the socket connecting for sure.
  WsTestServer stalled(WsTestServer::Mode::StallHandshake);
  wrapper->Connect(stalled.Url());
  ASSERT_TRUE(stalled.WaitForAccepted(1));
  std::vector<std::uint8_t> early = {1, 2};
  wrapper->SendRequest(early);  // still connecting: dropped
  wrapper->Connect(peer.Url());  // replaces the first socket
  wrapper->Connect(peer.Url());  // replaces the second, open or not by now
  // Three sockets were started but one open is expected, because the two replaced ones must stay
  // silent.
  ASSERT_TRUE(PumpUntil(driver, [&] { return opened == 1; }));
  ASSERT_TRUE(peer.Server().WaitForOpenCount(1));
  EXPECT_EQ(closed, 0);

  wrapper->Disconnect();
  ASSERT_TRUE(peer.Server().WaitForOpenCount(0));
  // Four seconds outlasts the connection time-out, so a timer left over from a replaced socket
  // would have reported by now.
  driver.RunFor(4.0, 0.1);
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(log.Contains("Connection timed out"));
  // The bytes sent while connecting were dropped, not kept for the socket that opened later.
  EXPECT_EQ(peer.Server().FrameCount(), 0);

  // Disconnect during the open-wait cancels the time-out.
  wrapper->Connect(stalled.Url());
  // The server counts accepted connections in total, and the first was at the start of this test.
  ASSERT_TRUE(stalled.WaitForAccepted(2));
  wrapper->Disconnect();
  driver.RunFor(4.0, 0.1);
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(log.Contains("Connection timed out"));

  // A close by the server is reported once.
  wrapper->Connect(peer.Url());
  // opened also runs on from before, so 2 means this connection.
  ASSERT_TRUE(PumpUntil(driver, [&] { return opened == 2; }));
  peer.Server().CloseAll();
  ASSERT_TRUE(PumpUntil(driver, [&] { return closed == 1; }));
  EXPECT_FALSE(wrapper->Connected());
  wrapper->Dispose();
}

}  // namespace
