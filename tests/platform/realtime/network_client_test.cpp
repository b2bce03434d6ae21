// The network realtime client against a scripted hub on loopback: the clock
// it reads from the hub, what it drops, and how the end of its link is named.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/net/net_activity.h"
#include "platform/realtime/hub_messages.h"
#include "platform/realtime/realtime_client.h"
#include "room_fixture.h"
#include "support/engine_driver.h"
#include "support/ws_test_server.h"

namespace realtime_test {
namespace {

using namespace rt::detail;
using test_support::WsTestServer;

// Each pong carries this same value, so whatever the client's clock shows above 1000 is time it
// has added itself.
constexpr double kHubClock = 1000.0;

// A hub that answers a ping with its clock at kHubClock and a connect with
// a region, after a frame that is no message at all; it keeps what it heard.
class ScriptedHub {
 public:
  ScriptedHub() {
    server.SetFrameHook([this](const WsTestServer::Frame& f, const std::function<void(std::vector<std::uint8_t>)>& reply) {
      auto m = rt::DecodeClientMessage(f.bytes);
      // Guards heard, which the hook fills while the test reads it through Heard(). The lock is
      // held until the replies have been handed over.
      std::lock_guard lock(mutex);
      // Noted before the early return, so a frame that does not decode still shows up, as "?".
      heard.emplace_back(m ? rt::MessageName(*m) : "?");
      if (!m) return;
      // Pings must be ruled out first: std::get<Upstream> in the other branch throws on a message
      // that is not an Upstream.
      if (const auto* ping = std::get_if<rt::PingMsg>(&*m)) {
        reply(rt::EncodeHubMessage(rt::PongMsg{ping->sentAt, kHubClock}));
      } else if (std::holds_alternative<ConnectOp>(std::get<Upstream>(*m))) {
        // Sent ahead of the real answer, so the client can report a connection just if it survives
        // the bad frame.
        reply({0xc1});
        reply(rt::EncodeHubMessage(Downstream(ConnectedMsg{"scripted"})));
      }
    });
  }
  std::vector<std::string> Heard() {
    std::lock_guard lock(mutex);
    return heard;
  }

  WsTestServer server;
  std::mutex mutex;
  std::vector<std::string> heard;
};

class NetworkClientTest : public ::testing::Test {
 protected:
  void Connect(const std::string& url) {
    client = rt::CreateNetworkClient(url);
    // Registered before connecting, so no callback can be missed.
    client->AddCallbackTarget(&seen);
    ASSERT_TRUE(client->ConnectUsingSettings());
  }
  bool RunUntil(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames && !done(); ++i) {
      // The sockets work in real time while the driver's frames are simulated, so each turn gives
      // the network up to a frame's length to finish. The condition is tested once more after the
      // last frame and should have no side effects.
      platform::net::NetActivity::WaitIdle(test_support::EngineDriver::kFrame);
      driver.Frame();
    }
    return done();
  }

  // Members are destroyed in reverse order: the client goes first, while the recorder it points to
  // and the driver still exist.
  en::LogCapture log;
  test_support::EngineDriver driver;
  Recorder seen;
  std::unique_ptr<rt::IRealtimeClient> client;
};

TEST_F(NetworkClientTest, TheRoomClockIsTheHubsAsItsAnswerToAPingGivesIt) {
  ScriptedHub hub;
  Connect(hub.server.Url());
  ASSERT_TRUE(RunUntil([&] { return seen.Has("connected"); }));
  EXPECT_EQ(client->Region(), "scripted");
  ASSERT_GE(hub.Heard().size(), 2u);
  EXPECT_EQ(hub.Heard()[0], "ping") << "the clock is asked for before anything else";
  EXPECT_EQ(hub.Heard()[1], "connect");
  const double first = client->Time();
  EXPECT_GE(first, kHubClock);
  // The 60 seconds are slack for a slow machine, not an expected delay.
  EXPECT_LT(first, kHubClock + 60.0) << "the hub's clock, moved on by the time since its answer";
  EXPECT_GE(client->Time(), first);
  EXPECT_GE(client->GetPing(), 0);
  EXPECT_TRUE(log.Contains(en::LogLevel::Warning, "Dropped 1 bytes from the hub"));
  EXPECT_EQ(client->State(), rt::ClientState::ConnectedToMaster) << "a bad frame does not end the link";
}

TEST_F(NetworkClientTest, TheEndOfTheLinkNamesItsCause) {
  struct Case {
    const char* name;
    std::function<void(WsTestServer&)> end;
    const char* line;
  } cases[] = {
      {"the hub closes", [](WsTestServer& s) { s.CloseAll(); }, "disconnected DisconnectByServerLogic"},
      {"the link breaks", [](WsTestServer& s) { s.DropAll(); }, "disconnected ClientTimeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHub hub;
    // Clears the previous round's "connected", which would end the wait below at once. Assigning
    // in place keeps the recorder's address.
    seen = Recorder();
    Connect(hub.server.Url());
    ASSERT_TRUE(RunUntil([&] { return seen.Has("connected"); }));
    c.end(hub.server);
    // Reading the last line is valid because "connected" has already been recorded.
    ASSERT_TRUE(RunUntil([&] { return seen.Has(c.line); })) << seen.lines.back();
    EXPECT_TRUE(platform::net::NetActivity::WaitIdle(5.0)) << "an ended link holds nothing";
  }
  seen = Recorder();
  Connect(WsTestServer::RefusingUrl());
  // No connection is ever made here, so the test waits straight for the cause.
  ASSERT_TRUE(RunUntil([&] { return seen.Has("disconnected ExceptionOnConnect"); }));
  EXPECT_TRUE(log.Contains(en::LogLevel::Warning, "No connection to " + WsTestServer::RefusingUrl()));
}

}  // namespace
}  // namespace realtime_test
