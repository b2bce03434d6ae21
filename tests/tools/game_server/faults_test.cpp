// The test-only fault hooks that the client library's own tests drive.

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "support/design_tables_fixture.h"

namespace game_server::testing {
namespace {

namespace http = boost::beast::http;

// Gives each test a client that is already logged in. Faults are set only afterwards, so they
// cannot disturb the registration or login done here.
class FaultsTest : public GameServerTest {
 protected:
  void SetUp() override {
    c = Connect();
    account = RegisterAndLogIn(*c);
  }
  std::unique_ptr<ProtocolClient> c;
  Account account;
};

// Each count is kept per message type. The first frame read has the second request's id, which
// shows the first reply was lost; the same id then comes again as the duplicate. A misnumbered
// reply carries the request's id plus one, so 4 would return as 5.
TEST_F(FaultsTest, RepliesCanBeDroppedDuplicatedOrMisnumbered) {
  server.EditFaults([](FaultHooks& f) {
    f.dropReply["vars.getAll"] = 1;
    f.duplicateReply["attr.getAll"] = 1;
    f.misnumberReply["logic.get"] = 1;
  });
  c->Send("vars.getAll");
  const std::int32_t dup = c->Send("attr.getAll");
  EXPECT_EQ(c->Read()->SafeGetValue<std::int32_t>("id", 0), dup) << "the dropped reply never came";
  EXPECT_EQ(c->Read()->SafeGetValue<std::int32_t>("id", 0), dup);
  const std::int32_t logic = c->Send("logic.get", TrelkObject{{"noDump", false}});
  EXPECT_EQ(c->Read()->SafeGetValue<std::int32_t>("id", 0), logic + 1);
  EXPECT_EQ(Code(c->Request("vars.getAll")), "ok") << "each fault counts down";
}

// A request swallowed during the silence is not answered later: after lifting, the first frame
// read belongs to the new request. The second client only registers, because a logged-in session
// would fall silent too.
TEST_F(FaultsTest, SilenceAfterLoginAnswersNothingUntilLifted) {
  server.EditFaults([](FaultHooks& f) { f.silentAfterLogin = true; });
  c->Send("vars.getAll");
  auto fresh = Connect();
  Account other = Register(*fresh);
  EXPECT_NE(other.id, 0) << "sessions not logged in are still answered";
  server.EditFaults([](FaultHooks& f) { f.silentAfterLogin = false; });
  const std::int32_t id = c->Send("attr.getAll");
  EXPECT_EQ(c->Read()->SafeGetValue<std::int32_t>("id", 0), id);
}

// The handshake itself still succeeds, so Connect returns a client before the close is seen. This
// fault is a switch, not a count, and stays on until it is cleared.
TEST_F(FaultsTest, ConnectionsCanBeClosedRightAfterTheHandshake) {
  server.EditFaults([](FaultHooks& f) { f.closeOnOpen = true; });
  auto closed = Connect();
  EXPECT_TRUE(closed->WaitClosed());
  server.EditFaults([](FaultHooks& f) { f.closeOnOpen = false; });
  auto open = Connect();
  EXPECT_NE(Register(*open).id, 0);
}

// The truncated payload comes in a complete WebSocket frame, so reading succeeds and only the
// MessagePack parse fails. Garbage must be sent last, since it ends the connection the other cases
// need.
TEST_F(FaultsTest, BrokenFramesReachTheLoggedInSession) {
  server.SendFault(account.id, GameServer::FrameFault::Truncated);
  auto truncated = c->ReadBytes();
  ASSERT_TRUE(truncated);
  EXPECT_THROW(server_client::MessagePackDeserializer::Parse(*truncated), server_client::MessagePackError);
  server.SendFault(account.id, GameServer::FrameFault::Text);
  auto text = c->ReadBytes();
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->begin(), text->end()), "{\"t\":\"user.level\"}");
  server.SendFault(account.id, GameServer::FrameFault::Garbage);
  EXPECT_FALSE(c->ReadBytes()) << "bytes outside the framing break the link";
}

// A corrupt table still answers 200, so the damage shows only on decompression, while an empty
// table is valid gzip around an empty list.
TEST_F(FaultsTest, TableRoutesCanFailOrSlowDown) {
  server.EditFaults([](FaultHooks& f) {
    f.http["/tables/version.txt"].status = 404;
    f.http["/tables/Cars.json.gz"].corruptGzip = true;
    f.http["/tables/Logic.json.gz"].emptyTable = true;
    f.http["/tables/Tracks.json.gz"].delayMs = 50;
  });
  EXPECT_EQ(Fetch(server.Port(), "/tables/version.txt").status, 404);
  Got cars = Fetch(server.Port(), "/tables/Cars.json.gz");
  EXPECT_EQ(cars.status, 200);
  EXPECT_FALSE(platform::engine::GzipDecompress(
      std::span(reinterpret_cast<const std::uint8_t*>(cars.body.data()), cars.body.size())));
  Got logic = Fetch(server.Port(), "/tables/Logic.json.gz");
  auto plain = platform::engine::GzipDecompress(
      std::span(reinterpret_cast<const std::uint8_t*>(logic.body.data()), logic.body.size()));
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "{\"list\": []}");
  EXPECT_EQ(Fetch(server.Port(), "/tables/Tracks.json.gz").status, 200) << "a slow answer still comes";
  EXPECT_EQ(Fetch(server.Port(), "/tables2/version.txt").status, 200) << "faults are per path";
}

}  // namespace
}  // namespace game_server::testing
