// What one peer can make the server hold: answers it does not read, pushes
// it does not take, chat channels, and the database's write-ahead log.

#include <filesystem>

#include <gtest/gtest.h>

#include "server_fixture.h"
#include "support/engine_driver.h"

namespace game_server::testing {
namespace {

using server_client::TrelkList;

// Lowers both limits so that tests reach them quickly: reading pauses at 256 KB of unsent data and
// the connection is closed at 1 MB. The pause must come well before the cap, or a client that is
// merely slow would be closed and not paused.
class BoundsTest : public GameServerTest {
 protected:
  BoundsTest() : GameServerTest(Settings()) {}
  static ServerSettings Settings() {
    ServerSettings s = TestSettings();
    s.readPauseBytes = 256 * 1024;
    s.maxQueuedBytes = 1u << 20;
    return s;
  }
};

// 1000 histories of some 30 KB make about 30 MB, far above the 1 MB cap, yet the connection
// survives. Once reading pauses, the remaining requests wait unread and produce no answers, so the
// queue stops growing.
TEST_F(BoundsTest, APeerThatDoesNotReadItsAnswersIsNoLongerReadUntilItCatchesUp) {
  auto c = Connect();
  RegisterAndLogIn(*c);
  ASSERT_EQ(Code(c->Request("chat.join", TrelkObject{{"channelID", 1}})), "ok");
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Code(c->Request("chat.say", TrelkObject{{"line", std::string(500, 'a')}})), "ok");
  // Its own lines' pushes come first.
  ASSERT_EQ(Code(c->Request("badge.get")), "ok");
  // Each history is some 30 KB: far more than the socket buffers hold.
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(c->Send("chat.last"));
  ASSERT_TRUE(WaitFor([&] { return log.Contains("bytes behind; reading paused"); }));
  // Nothing was dropped: every answer comes, in order, once it is read.
  for (std::int32_t id : ids) {
    // Read takes the next message whatever it is, so this loop checks the order as well. A push
    // still waiting here would be taken for an answer.
    auto reply = c->Read();
    ASSERT_TRUE(reply) << id;
    ASSERT_EQ(reply->SafeGetValue<std::int32_t>("id", 0), id);
    ASSERT_EQ(Data(reply)->SafeGetValue("list").AsList()->size(), 50u);
  }
  EXPECT_TRUE(log.Contains("reading again"));
  EXPECT_EQ(Code(c->Request("badge.get")), "ok");
}

// Pushes do not come from the peer's requests, so pausing its reading cannot limit them and only
// the cap can. The 400 pushes of 64 KB make 25 MB. The bystander shows that closing one connection
// leaves others working.
TEST_F(BoundsTest, APeerFloodedWithPushesItDoesNotTakeIsClosedAtTheCap) {
  auto bystander = Connect();
  RegisterAndLogIn(*bystander);
  auto c = Connect();
  Account a = RegisterAndLogIn(*c);
  auto big = std::make_shared<TrelkObject>(TrelkObject{{"line", std::string(64 * 1024, 'p')}});
  // More than the socket buffers and the cap together.
  for (int i = 0; i < 400; ++i) server.Push(a.id, "chat.msg", big);
  ASSERT_TRUE(WaitFor([&] { return log.Contains("reads too slowly; closed"); }));
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_EQ(Code(bystander->Request("badge.get")), "ok");
}

TEST_F(BoundsTest, BothEndpointsSendSmallFramesAtOnce) {
  auto c = Connect();
  RegisterAndLogIn(*c);
  ProtocolClient realtime(server.Port(), "/realtime");
  // The client can finish connecting before the server has counted it, so the check waits until
  // both kinds of connection are known.
  ASSERT_TRUE(WaitFor([&] { return server.OpenRealtimeConnections() == 1; }));
  EXPECT_EQ(server.ConnectionsThatDelaySmallFrames(), 0) << "TCP_NODELAY on every connection";
}

TEST_F(BoundsTest, OnlyTheGlobalChatChannelIsKeptAndOnlyWhileItHasMembers) {
  // The count is read inside WithLogic. The callback must return messages to send, and the empty
  // list sends none.
  auto channels = [&] {
    std::size_t n = 0;
    server.WithLogic([&](GameLogic& logic) {
      n = logic.ChatChannelCount();
      return std::vector<Outgoing>{};
    });
    return n;
  };
  // Refused joins must leave the count at zero, so asking for arbitrary channel numbers costs no
  // memory.
  auto c = Connect();
  RegisterAndLogIn(*c);
  for (std::int32_t channel : {0, 2, 7, -1, 1000, INT32_MAX})
    EXPECT_EQ(Code(c->Request("chat.join", TrelkObject{{"channelID", channel}})), "wrongValue") << channel;
  EXPECT_EQ(channels(), 0u);
  ASSERT_EQ(Code(c->Request("chat.join", TrelkObject{{"channelID", 1}})), "ok");
  ASSERT_EQ(Code(c->Request("chat.say", TrelkObject{{"line", "hello"}})), "ok");
  EXPECT_EQ(channels(), 1u);
  ASSERT_EQ(Code(c->Request("chat.leave")), "ok");
  EXPECT_EQ(channels(), 0u) << "an empty channel is freed";

  auto d = Connect();
  RegisterAndLogIn(*d);
  ASSERT_EQ(Code(d->Request("chat.join", TrelkObject{{"channelID", 1}})), "ok");
  EXPECT_TRUE(Data(d->Request("chat.last"))->SafeGetValue("list").AsList()->empty()) << "with its lines";
  ASSERT_EQ(Code(d->Request("chat.say", TrelkObject{{"line", "bye"}})), "ok");
  // Taken before the client is destroyed, because the server notices the close later. Waiting for
  // the number to fall ensures the channel count is read after the connection was removed.
  const int open = server.OpenConnections();
  d.reset();
  ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() < open; }));
  EXPECT_EQ(channels(), 0u) << "a closed connection leaves its channel";
}

class StoredBoundsTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder;
};

// The size is measured while the server still runs, because SQLite normally folds in and deletes
// this log when the last connection closes. The 6000 writes give it far more to hold than the 6 MB
// allowed, unless checkpoints let it be reused.
TEST_F(StoredBoundsTest, TheWriteAheadLogStaysBoundedWhileTheServerRuns) {
  ServerSettings settings = TestSettings();
  settings.dbPath = (folder.Path() / "state.db").string();
  LogLines log;
  GameServer server(settings, {}, log.Sink());
  server.Start();
  ProtocolClient c(server.Port());
  RegisterAndLogIn(c);
  // Pipelined: the answers are read in order afterwards.
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 6000; ++i) ids.push_back(c.Send("attr.set", TrelkObject{{"key", "fallCount"}, {"val", i}}));
  for (std::int32_t id : ids) ASSERT_EQ(Code(c.ReadReply(id)), "ok") << id;
  const auto wal = folder.Path() / "state.db-wal";
  ASSERT_TRUE(std::filesystem::exists(wal));
  EXPECT_LT(std::filesystem::file_size(wal), 6u << 20) << "checkpoints fold the log back while the server runs";
}

}  // namespace
}  // namespace game_server::testing
