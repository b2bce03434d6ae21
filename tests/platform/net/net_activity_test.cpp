/*
 * Checks the process-wide count of network work under way, which tells a waiting caller when
 * nothing more is due. A connect counts until it opens or ends, a sent message until something
 * comes back or the connection ends, and a transfer until its completion has run; a real-time hold
 * is kept apart but also stops WaitIdle. Because this state is shared, each test first waits for
 * idle to clear what an earlier one left. WaitIdle(0.0) serves as a look at the present state,
 * WaitIdle(kWait) as a wait with a deadline.
 */
#include "platform/net/net_activity.h"

#include <condition_variable>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/net/http_client.h"
#include "platform/net/web_socket_client.h"
#include "support/http_test_server.h"
#include "support/web_socket_events.h"
#include "support/ws_test_server.h"

namespace {

using platform::net::HttpClient;
using platform::net::NetActivity;
using platform::net::WebSocketClient;
using test_support::WsTestServer;

constexpr double kWait = 5.0;

// A gate the server's handler waits on until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex);
    // The predicate is checked under the mutex before sleeping, so an Open() that came first is
    // not missed.
    cv.wait(lock, [&] { return open; });
  }
};

TEST(NetActivity, AConnectIsWaitedOnUntilItOpensOrEnds) {
  ASSERT_TRUE(NetActivity::WaitIdle(kWait));
  {
    WsTestServer stalled(WsTestServer::Mode::StallHandshake);
    auto ws = WebSocketClient::Create(stalled.Url());
    auto events = test_support::WebSocketEvents::AttachedTo(*ws);
    ws->ConnectAsync();
    // Once the server has accepted, the connect is past TCP and stuck in the handshake, where this
    // server mode leaves it.
    ASSERT_TRUE(stalled.WaitForAccepted(1));
    EXPECT_FALSE(NetActivity::WaitIdle(0.0)) << "the handshake is still under way";
    ws->CloseAsync();
    ASSERT_TRUE(events->WaitClosed());
    EXPECT_TRUE(NetActivity::WaitIdle(kWait)) << "an abandoned connect holds nothing";
  }
  WsTestServer server;
  auto ws = WebSocketClient::Create(server.Url());
  auto events = test_support::WebSocketEvents::AttachedTo(*ws);
  ws->ConnectAsync();
  ASSERT_TRUE(events->WaitOpen());
  EXPECT_TRUE(NetActivity::WaitIdle(kWait)) << "an open, quiet connection holds nothing";
  ws->CloseAsync();
  ASSERT_TRUE(events->WaitClosed());
}

TEST(NetActivity, AMessageIsWaitedOnUntilSomethingComesBackOrTheConnectionEnds) {
  ASSERT_TRUE(NetActivity::WaitIdle(kWait));
  // What the hook writes outlives the server, whose thread may still run the
  // hook of the last frame when the test ends.
  std::mutex mutex;
  std::condition_variable hooked;
  std::function<void(std::vector<std::uint8_t>)> reply;
  WsTestServer server;
  server.SetFrameHook([&](const WsTestServer::Frame&, const std::function<void(std::vector<std::uint8_t>)>& r) {
    std::lock_guard lock(mutex);
    reply = r;
    hooked.notify_all();
  });
  auto ws = WebSocketClient::Create(server.Url());
  auto events = test_support::WebSocketEvents::AttachedTo(*ws);
  ws->ConnectAsync();
  ASSERT_TRUE(events->WaitOpen());
  ASSERT_TRUE(NetActivity::WaitIdle(kWait));

  ws->Ping();
  ws->SendBinary(std::vector<std::uint8_t>{1, 2, 3});
  // Counted from the call, before the network thread has even written it.
  EXPECT_EQ(NetActivity::Pending(), 1u) << "a ping waits for nothing, a message for its answer";
  ASSERT_TRUE(server.WaitForFrames(1));
  EXPECT_FALSE(NetActivity::WaitIdle(0.0));
  {
    // The server counts a frame before its hook has run.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(hooked.wait_for(lock, std::chrono::duration<double>(kWait), [&] { return bool(reply); }));
    // The answer {4} has nothing in common with the {1, 2, 3} sent: what ends the wait is that
    // something arrives, not what it holds.
    reply({4});
  }
  EXPECT_TRUE(NetActivity::WaitIdle(kWait)) << "the answer ends the wait";

  ws->SendBinary(std::vector<std::uint8_t>{5});
  // The server's count is cumulative: {1, 2, 3} and this frame make two. The hook only stores the
  // new reply function, so it sends no answer.
  ASSERT_TRUE(server.WaitForFrames(2));
  EXPECT_FALSE(NetActivity::WaitIdle(0.0));
  server.DropAll();
  ASSERT_TRUE(events->WaitClosed());
  EXPECT_TRUE(NetActivity::WaitIdle(kWait)) << "a broken connection holds nothing";
  // No answer can come on a closed socket, so a message counted here would keep WaitIdle from
  // succeeding.
  ws->SendBinary(std::vector<std::uint8_t>{6});
  EXPECT_TRUE(NetActivity::WaitIdle(kWait)) << "a message to a closed socket is dropped, not waited on";
}

TEST(NetActivity, ATransferIsWaitedOnUntilItsCompletionHasRun) {
  ASSERT_TRUE(NetActivity::WaitIdle(kWait));
  test_support::HttpTestServer http;
  Gate gate;
  http.Route("/held", [&](const std::string&, const std::string&) {
    // The handler blocks until the test opens the gate, so the answer cannot arrive before the
    // WaitIdle(0.0) below has looked.
    gate.Wait();
    return test_support::HttpTestServer::Reply{200, {'o', 'k'}};
  });
  bool completed = false;
  auto request = HttpClient::GetAsync(http.Url("/held"), {}, [&](platform::net::HttpResponse) { completed = true; });
  EXPECT_FALSE(NetActivity::WaitIdle(0.0));
  gate.Open();
  EXPECT_TRUE(NetActivity::WaitIdle(kWait));
  EXPECT_TRUE(completed) << "idle only once the completion has run";
  request->Wait();
}

TEST(NetActivity, ARealTimeHoldIsWaitedOutWithoutCountingAsPendingWork) {
  ASSERT_TRUE(NetActivity::WaitIdle(kWait));
  NetActivity::HoldRealTime();
  EXPECT_EQ(NetActivity::Pending(), 0u) << "nothing is awaited";
  EXPECT_EQ(NetActivity::RealTimeHolds(), 1u);
  EXPECT_FALSE(NetActivity::WaitIdle(0.0)) << "a frame loop still waits its frame out";
  // Pending work goes from 0 to 1 and back while the hold stays at 1, which shows that the two
  // counts are separate.
  NetActivity::Begin();
  NetActivity::End();
  EXPECT_FALSE(NetActivity::WaitIdle(0.0)) << "pending work ending leaves the hold";
  NetActivity::ReleaseRealTime();
  EXPECT_TRUE(NetActivity::WaitIdle(kWait));
  // The hold count is already 0 here and has to stay there; going below it would upset the next
  // hold.
  NetActivity::ReleaseRealTime();
  EXPECT_EQ(NetActivity::RealTimeHolds(), 0u) << "an extra release is ignored";
}

TEST(NetActivity, AConnectionThatCountsItsOwnAnswersAddsNoMessageUnits) {
  ASSERT_TRUE(NetActivity::WaitIdle(kWait));
  WsTestServer server;
  platform::net::WebSocketOptions options;
  options.countMessages = false;
  auto ws = WebSocketClient::Create(server.Url(), options);
  auto events = test_support::WebSocketEvents::AttachedTo(*ws);
  ws->ConnectAsync();
  ASSERT_TRUE(events->WaitOpen());
  ASSERT_TRUE(NetActivity::WaitIdle(kWait));
  ws->SendBinary(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(NetActivity::Pending(), 0u);
  ASSERT_TRUE(server.WaitForFrames(1));
  EXPECT_TRUE(NetActivity::WaitIdle(0.0)) << "nothing waits for an answer to it";
  ws->CloseAsync();
  ASSERT_TRUE(events->WaitClosed());
}

}  // namespace
