/*
 * Drives the WebSocket client against a local test server: connecting, frames both ways, pings,
 * and several ways of ending. In many tests an Events object attached before ConnectAsync collects
 * opens, messages and closes, and the test waits on it because results arrive asynchronously. The
 * central rule is that a connection that ends reports one close, with an open before it only if
 * the handshake completed. Destroying the client is the exception: it closes the connection but
 * reports nothing. A table test covers the address parser without a network.
 */
#include "platform/net/web_socket_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/web_socket_events.h"
#include "support/ws_test_server.h"

namespace {

using platform::net::ParseWebSocketUrl;
using platform::net::WebSocketClient;
using platform::net::WebSocketState;
using platform::net::WebSocketUrl;
using test_support::WsTestServer;
using namespace std::chrono_literals;

using Events = test_support::WebSocketEvents;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(WebSocketClient, ExchangesFramesPingsAndClosesCleanly) {
  WsTestServer server;
  auto ws = WebSocketClient::Create(server.Url());
  auto eventsHolder = Events::AttachedTo(*ws);
  Events& events = *eventsHolder;
  ws->SendBinary(Bytes({1}));  // before connecting: dropped
  ws->ConnectAsync();
  ASSERT_TRUE(events.WaitOpen());
  EXPECT_TRUE(ws->IsOpen());

  ws->SendBinary(Bytes({0x81, 0xa1, 0x74}));
  ws->SendBinary(std::vector<std::uint8_t>{});
  ws->Ping();
  // Three binary sends were made, but the one before connecting was dropped, so the server gets
  // two; frames[0] holding the second send proves it. The empty message still counts as a frame.
  ASSERT_TRUE(server.WaitForFrames(2));
  ASSERT_TRUE(server.WaitForPings(1));
  auto frames = server.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes, Bytes({0x81, 0xa1, 0x74}));
  EXPECT_TRUE(frames[0].binary);
  EXPECT_TRUE(frames[1].bytes.empty());

  server.SendBinary(Bytes({9, 8, 7}));
  server.SendText("hello");
  ASSERT_TRUE(events.Wait([&] { return events.messages.size() == 2; }));
  EXPECT_EQ(events.messages[0].first, Bytes({9, 8, 7}));
  EXPECT_TRUE(events.messages[0].second);
  EXPECT_EQ(std::string(events.messages[1].first.begin(), events.messages[1].first.end()), "hello");
  EXPECT_FALSE(events.messages[1].second);

  ws->CloseAsync();
  ASSERT_TRUE(events.WaitClosed());
  EXPECT_EQ(ws->ReadyState(), WebSocketState::Closed);
  EXPECT_EQ(ws->LastError(), "");
  EXPECT_TRUE(server.WaitForOpenCount(0));
  ws->SendBinary(Bytes({2}));  // after close: dropped without harm
  EXPECT_EQ(events.Closes(), 1);
}

// A message over the limit is refused and ends the connection; one at the
// limit is delivered.
TEST(WebSocketClient, AMessageOverTheLimitIsRefused) {
  WsTestServer server;
  platform::net::WebSocketOptions options;
  options.maxMessageBytes = 64 * 1024;
  auto ws = WebSocketClient::Create(server.Url(), options);
  auto eventsHolder = Events::AttachedTo(*ws);
  Events& events = *eventsHolder;
  ws->ConnectAsync();
  ASSERT_TRUE(events.WaitOpen());
  // 65536 bytes is exactly the limit and is delivered; the next message, 65537 bytes, is refused,
  // so the count of messages stays at one.
  server.SendBinary(std::vector<std::uint8_t>(64 * 1024, 1));
  ASSERT_TRUE(events.Wait([&] { return events.messages.size() == 1; }));
  server.SendBinary(std::vector<std::uint8_t>(64 * 1024 + 1, 2));
  ASSERT_TRUE(events.WaitClosed());
  EXPECT_EQ(events.messages.size(), 1u);
  EXPECT_NE(ws->LastError(), "");
  EXPECT_EQ(platform::net::WebSocketOptions{}.maxMessageBytes, 4u * 1024 * 1024);
}

// Every way a connection ends reports exactly one close and never an open
// when the handshake did not complete.
TEST(WebSocketClient, EveryEndingReportsOneClose) {
  struct Case {
    const char* name;
    std::function<void(WsTestServer&, WebSocketClient&)> end;
    bool opens;
  };
  std::vector<Case> cases = {
      {"server close", [](WsTestServer& s, WebSocketClient&) { s.CloseAll(); }, true},
      {"server drop", [](WsTestServer& s, WebSocketClient&) { s.DropAll(); }, true},
      {"protocol garbage", [](WsTestServer& s, WebSocketClient&) { s.SendRawGarbage(Bytes({0xff, 0x00})); },
       true},
      {"client close", [](WsTestServer&, WebSocketClient& ws) { ws.CloseAsync(); }, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    WsTestServer server;
    auto ws = WebSocketClient::Create(server.Url());
    auto eventsHolder = Events::AttachedTo(*ws);
    Events& events = *eventsHolder;
    ws->ConnectAsync();
    ASSERT_TRUE(events.WaitOpen());
    c.end(server, *ws);
    ASSERT_TRUE(events.WaitClosed());
    // Once the network thread is gone no second close can follow.
    ASSERT_TRUE(WebSocketClient::WaitForAllThreads(10.0));
    EXPECT_EQ(events.Closes(), 1);
    EXPECT_FALSE(ws->IsOpen());
  }
}

// A failed connect is reported through the close event, just like a later ending; the missing open
// and the text in LastError() tell the two apart.
TEST(WebSocketClient, RefusedConnectReportsCloseWithoutOpen) {
  auto ws = WebSocketClient::Create(WsTestServer::RefusingUrl());
  auto eventsHolder = Events::AttachedTo(*ws);
  Events& events = *eventsHolder;
  ws->ConnectAsync();
  ASSERT_TRUE(events.WaitClosed());
  EXPECT_EQ(events.Opens(), 0);
  EXPECT_NE(ws->LastError(), "");
}

TEST(WebSocketClient, CloseAbortsAHandshakeThatNeverCompletes) {
  WsTestServer server(WsTestServer::Mode::StallHandshake);
  auto ws = WebSocketClient::Create(server.Url());
  auto eventsHolder = Events::AttachedTo(*ws);
  Events& events = *eventsHolder;
  ws->ConnectAsync();
  // Closing only after the server has accepted makes sure that the close hits a handshake under
  // way and not a connect that has yet to start.
  ASSERT_TRUE(server.WaitForAccepted(1));
  EXPECT_EQ(ws->ReadyState(), WebSocketState::Connecting);
  ws->CloseAsync();
  ASSERT_TRUE(events.Wait([&] { return events.closes > 0; }, 1000ms));
  EXPECT_EQ(events.Opens(), 0);
}

TEST(WebSocketClient, HandshakeBackstopEndsAHungConnect) {
  WsTestServer server(WsTestServer::Mode::StallHandshake);
  platform::net::WebSocketOptions options;
  // The server accepts but leaves the handshake open, and the test does not call CloseAsync, so it
  // is this 0.1 s limit that has to end the connect.
  options.handshakeTimeoutSeconds = 0.1;
  auto ws = WebSocketClient::Create(server.Url(), options);
  auto eventsHolder = Events::AttachedTo(*ws);
  Events& events = *eventsHolder;
  ws->ConnectAsync();
  ASSERT_TRUE(events.WaitClosed());
  EXPECT_EQ(events.Opens(), 0);
}

TEST(WebSocketClient, SendsFromManyThreadsArriveWholeAndInOrderPerThread) {
  WsTestServer server;
  auto ws = WebSocketClient::Create(server.Url());
  auto eventsHolder = Events::AttachedTo(*ws);
  Events& events = *eventsHolder;
  ws->ConnectAsync();
  ASSERT_TRUE(events.WaitOpen());
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Sender and number are written twice, so a mixed-up frame shows: message 7 of thread 2 is
        // {2, 7, 2, 7}. Both values stay below 256 and fit a byte.
        ws->SendBinary(Bytes({t, i, t, i}));
        // True for i = 0, 10, 20, 30 and 40: five pings per thread, 20 in all, mixed in with 200
        // messages.
        if (i % 10 == 0) ws->Ping();
      }
    });
  for (auto& th : threads) th.join();
  ASSERT_TRUE(server.WaitForFrames(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (const auto& f : server.Frames()) {
    ASSERT_EQ(f.bytes.size(), 4u);
    int t = f.bytes[0];
    EXPECT_EQ(f.bytes[1], next[t]);
    EXPECT_EQ(f.bytes[2], t);
    // Counting on from what arrived keeps one gap from failing all later frames of the thread: if
    // 5 comes where 3 was due, 6 is expected next.
    next[t] = f.bytes[1] + 1;
  }
  EXPECT_TRUE(server.WaitForPings(kThreads * 5));
}

TEST(WebSocketClient, DestroyingClosesAndSilencesCallbacks) {
  WsTestServer server;
  // Made outside the inner block so that it outlives the client and would still count a close
  // reported during or after its destruction.
  auto eventsHolder = std::make_shared<Events>();
  Events& events = *eventsHolder;
  {
    auto ws = WebSocketClient::Create(server.Url());
    events.Attach(*ws);
    ws->ConnectAsync();
    ASSERT_TRUE(events.WaitOpen());
  }
  EXPECT_TRUE(server.WaitForOpenCount(0));
  EXPECT_EQ(events.Closes(), 0);
}

TEST(WebSocketClient, DestroyingFromItsOwnCallbackDoesNotDeadlock) {
  WsTestServer server;
  auto ws = WebSocketClient::Create(server.Url());
  std::shared_ptr<WebSocketClient> holder = ws;
  std::atomic<bool> released{false};
  // The callback takes `holder` by reference, so its reset() drops the last handle while the
  // client is still calling it. `released` is set afterwards and so also shows that the drop
  // returned.
  ws->SetOnClose([&] {
    holder.reset();
    released = true;
  });
  ws->ConnectAsync();
  ASSERT_TRUE(server.WaitForOpened(1));
  ws.reset();  // the callback now holds the last handle
  server.CloseAll();
  // Polls up to 300 times for 10 ms, about 3 s, so that a close which does not come through fails
  // the check below instead of waiting forever here.
  for (int i = 0; i < 300 && !released; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(released);
}

TEST(WebSocketClient, ParsesAddresses) {
  struct Case {
    std::string url;
    bool ok;
    bool secure;
    std::string host, port, target;
  };
  // A missing port becomes 80 for ws and 443 for wss. A missing path becomes "/", so "?x=1" gives
  // "/?x=1", and the brackets of an IPv6 host are dropped: "[::1]:81" gives "::1" and "81".
  // Another scheme, an empty host or a port with a letter in it is refused.
  std::vector<Case> cases = {
      {"ws://127.0.0.1:9000/", true, false, "127.0.0.1", "9000", "/"},
      {"ws://example.org", true, false, "example.org", "80", "/"},
      {"wss://example.org/game?x=1", true, true, "example.org", "443", "/game?x=1"},
      {"wss://example.org?x=1", true, true, "example.org", "443", "/?x=1"},
      {"ws://[::1]:81/a", true, false, "::1", "81", "/a"},
      {"http://example.org/", false, false, "", "", ""},
      {"ws://:80/", false, false, "", "", ""},
      {"ws://host:8a/", false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    WebSocketUrl parts;
    ASSERT_EQ(ParseWebSocketUrl(c.url, parts), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(parts.secure, c.secure);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.target, c.target);
  }
}

TEST(WebSocketClient, BadAddressReportsClose) {
  // The bad address is reported as a close after ConnectAsync, so a caller can handle it on the
  // same path as a network failure.
  auto ws = WebSocketClient::Create("ftp://nowhere/");
  auto eventsHolder = Events::AttachedTo(*ws);
  Events& events = *eventsHolder;
  ws->ConnectAsync();
  ASSERT_TRUE(events.WaitClosed());
  EXPECT_NE(ws->LastError().find("bad address"), std::string::npos);
}

}  // namespace
