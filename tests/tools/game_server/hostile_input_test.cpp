// Hostile or broken peers: every case ends in a clear reply, a dropped frame
// or a closed connection, and the server keeps serving others.

#include <thread>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "server_fixture.h"

namespace game_server::testing {
namespace {

class HostileInputTest : public GameServerTest {
 protected:
  // A fresh client still gets served.
  void ExpectServing() {
    auto c = Connect();
    Account a = RegisterAndLogIn(*c);
    EXPECT_NE(a.id, 0);
    EXPECT_EQ(Code(c->Request("attr.getAll")), "ok");
  }
};

TEST_F(HostileInputTest, HundredMegabyteFrameClosesThatConnectionOnly) {
  auto bystander = Connect();
  RegisterAndLogIn(*bystander);
  auto c = Connect();
  std::vector<std::uint8_t> huge(100u * 1024u * 1024u, 0x90);
  try {
    c->SendBytes(huge);
  } catch (const std::exception&) {
    // The server may cut the connection before the whole frame is written.
  }
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_EQ(Code(bystander->Request("vars.getAll")), "ok");
  ExpectServing();
}

TEST_F(HostileInputTest, BrokenWebSocketFramingClosesTheConnection) {
  const std::vector<std::vector<std::uint8_t>> cases = {
      {0xff, 0x00},                                   // reserved opcode and bits
      {0x82, 0x05, 0x01, 0x02},                       // unmasked client frame
      {0x82, 0xff, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0},  // 2^63-byte length
  };
  for (const auto& raw : cases) {
    auto c = Connect();
    c->SendRaw(raw);
    EXPECT_TRUE(c->WaitClosed());
  }
  {
    // A frame cut short, then the peer goes away.
    auto c = Connect();
    c->SendRaw({0x82, 0x85, 1, 2, 3, 4, 0x10});
  }
  ExpectServing();
}

TEST_F(HostileInputTest, ThousandConnectionsOpenedAndDroppedLeaveNothingBehind) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  const asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), server.Port());
  for (int batch = 0; batch < 10; ++batch) {
    std::vector<std::unique_ptr<ProtocolClient>> upgraded;
    std::vector<asio::ip::tcp::socket> raw;
    for (int i = 0; i < 50; ++i) upgraded.push_back(Connect());
    for (int i = 0; i < 50; ++i) {
      raw.emplace_back(ioc);
      raw.back().connect(ep);
      // Half a request line: the server waits for the rest, then sees it go.
      if (i % 2 == 0) asio::write(raw.back(), asio::buffer(std::string("GET /tables/vers")));
    }
    // Dropped without a close handshake.
  }
  EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; })) << server.OpenConnections();
  ExpectServing();
}

}  // namespace
}  // namespace game_server::testing
