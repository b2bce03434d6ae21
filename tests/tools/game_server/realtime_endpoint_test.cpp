// The realtime room hub behind the server's own WebSocket: network clients
// of the realtime layer meet in its rooms, and a raw connection playing a
// hostile member gets nothing past the hub's checks.

#include <functional>
#include <mutex>

#include "platform/engine/log.h"
#include "platform/net/net_activity.h"
#include "platform/realtime/hub_messages.h"
#include "game_server/realtime_endpoint.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/remote_hub.h"
#include "platform/realtime/room_fixture.h"
#include "server_fixture.h"
#include "support/engine_driver.h"

namespace game_server::testing {
namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;
using namespace rt::detail;
using realtime_test::Recorder;

// The four custom properties are part of what the tests count: a room made with these options
// starts at 4, so 40 added keys make 44. A test that passes `{}` instead gets default options and
// none of these. StartTime starts as the integer 999, which lets a test see it replaced by the
// double 12.5.
rt::RoomOptions RaceRoom() {
  rt::RoomOptions o;
  o.maxPlayers = 4;
  o.playerTtlMs = 100;
  o.isVisible = false;
  o.cleanupCacheOnLeave = false;
  o.customRoomProperties = {{"startPlace0", 0}, {"StartTime", 999}, {"MasterId", 0}, {"ready", false}};
  o.customRoomPropertiesForLobby = {"startPlace0", "StartTime", "MasterId", "ready"};
  return o;
}

// Engine log lines, kept for checks (the hub logs its refusals there).
class EngineLog {
 public:
  // The sink captures `this`, so the object has to stay where it is while the sink is installed.
  // The sink it replaces is kept for the destructor to put back.
  EngineLog() {
    previous_ = en::Log::SetSink([this](en::LogLevel, std::string_view text) {
      // A ProtocolClient blocks the test thread while the server answers, so log lines can arrive
      // from another thread while a test is searching them.
      std::lock_guard lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  // Runs before the members are destroyed, so the log stops pointing at this object while `lines_`
  // and `mutex_` still exist.
  ~EngineLog() { en::Log::SetSink(previous_); }
  bool Contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  en::Log::Sink previous_;
};

// Every test starts on the main endpoint, where MatchTwo gets two players a room and a ticket
// each. The tickets are then used on the realtime endpoint, either by a real client (Join,
// Connected, Creator) or by a raw ProtocolClient that writes hub messages by hand.
class RealtimeEndpointTest : public GameServerTest {
 protected:
  // Settings is static because it runs before the base class, and so the fixture itself, has been
  // constructed.
  RealtimeEndpointTest() : GameServerTest(Settings()) {}
  static ServerSettings Settings() {
    ServerSettings s = TestSettings();
    // 66048 bytes: room for the 60 KiB events the tests send along with their encoding, while the
    // 100 KiB event of the hostile connection goes over it.
    s.maxRealtimeMessageBytes = 64 * 1024 + 512;
    // 4 MiB for what waits on one connection. The slow reader is sent 400 events of 60 KiB, about
    // 23 MiB, which passes it by far; the cache replayed to a late joiner has to fit within it.
    s.maxRealtimeQueuedBytes = 4u << 20;
    // Two players of a track race together at once.
    s.matchPlayers = 2;
    s.matchWaitSeconds = 600;
    return s;
  }

  // A player of the game server, logged in on the main endpoint; once
  // matched, with its room's ticket.
  struct Player {
    // On the heap because a ProtocolClient owns an io_context and can't be moved, while Player is
    // returned by value and moved into Match.
    std::unique_ptr<ProtocolClient> c;
    Account account;
    std::string name;
    std::string ticket;
    // Filled from the server's `room.join` reply, not assumed from the order of queueing; MatchTwo
    // then checks that the two agree.
    bool owner = false;
  };
  // Tests use `room` for the hub and `roomID` to work out the names of other rooms. The two
  // players keep their main connections open for as long as the Match lives.
  struct Match {
    std::int32_t roomID = 0;
    std::string room;  // the realtime room's name
    Player owner, joiner;
  };
  Player NewPlayer() {
    Player p;
    p.c = Connect();
    p.account = RegisterAndLogIn(*p.c);
    // The name the server is expected to give the account. Tests compare it with the nickname
    // other members see, whatever the client claimed.
    p.name = "User" + std::to_string(p.account.id);
    return p;
  }
  // Queued, matched and joined on the main endpoint, as the game does it:
  // the first one queued owns the room.
  Match MatchTwo() {
    Match m;
    // The owner comes first here and in the loops below, so it is the first one queued, which is
    // what gives it the room.
    m.owner = NewPlayer();
    m.joiner = NewPlayer();
    for (Player* p : {&m.owner, &m.joiner}) {
      // A car id belongs to the account, so it is asked for rather than fixed; the first car in
      // the list will do.
      auto cars = Data(p->c->Request("action.run", TrelkObject{{"actionID", "car.get"}}))->SafeGetValue("cars").AsList();
      const auto car = (*cars)[0].AsObject()->SafeGetValue<std::int32_t>("id", 0);
      EXPECT_EQ(Code(p->c->Request("matchmaking.add",
                                   {{"typeID", "race"}, {"carID", car}, {"trackID", 1}, {"maxTime", 1}})),
                "ok");
    }
    // A second loop, because the match needs both players queued: waiting for the first one's
    // start inside the loop above would block before the second had been added.
    for (Player* p : {&m.owner, &m.joiner}) {
      auto start = PushOf(*p->c, "matchmaking.start");
      EXPECT_TRUE(start);
      // Gives back a half-filled Match, with an empty `room`, after the failed expectation above.
      // ASSERT macros can't be used in a function that returns a value.
      if (!start) return m;
      m.roomID = Data(start)->SafeGetValue<std::int32_t>("roomID", 0);
      auto joined = p->c->Request("room.join", {{"typeID", "race"}, {"roomID", m.roomID}});
      EXPECT_EQ(Code(joined), "ok");
      p->ticket = Data(joined)->SafeGetValue<std::string>("roomTicket", "");
      // The reply lists all users of the room, so the entry with this player's account id is the
      // one that tells whether it is the owner.
      for (const auto& u : *Data(joined)->SafeGetValue("users").AsList())
        if (u.AsObject()->SafeGetValue<std::int32_t>("id", 0) == p->account.id)
          p->owner = u.AsObject()->SafeGetValue<bool>("isOwner", false);
    }
    m.room = std::to_string(m.roomID);
    EXPECT_TRUE(m.owner.owner);
    EXPECT_FALSE(m.joiner.owner);
    return m;
  }
  // The next push of `type`, among those already read first.
  static TrelkObjectPtr PushOf(ProtocolClient& c, const std::string& type) {
    // A push carries id 0, while replies repeat a request id, which counts up from 1. A frame with
    // no id reads as -1 and is not taken for a push.
    auto is = [&](const TrelkObjectPtr& m) {
      return m && m->SafeGetValue<std::int32_t>("id", -1) == 0 && m->SafeGetValue<std::string>("t", "") == type;
    };
    // A push may have come in while ReadReply was waiting for something else, and it is then in
    // `others`; reading the socket alone would miss it.
    for (auto it = c.others.begin(); it != c.others.end(); ++it)
      if (is(*it)) {
        // Copied out before the erase, which invalidates the iterator.
        auto m = *it;
        c.others.erase(it);
        return m;
      }
    // Frames of other kinds go to `others`, so a later PushOf can still find them. The wait is
    // bounded for each frame, not for the whole loop.
    while (auto m = c.Read())
      if (is(m)) return m;
      else c.others.push_back(m);
    return nullptr;
  }

  // The recorder is on the heap because the client is given its bare address: moving a Member, as
  // every helper here does on return, leaves that address unchanged.
  struct Member {
    std::unique_ptr<rt::IRealtimeClient> client;
    std::unique_ptr<Recorder> seen = std::make_unique<Recorder>();
  };
  // A realtime client that claims `nick` and presents `ticket`.
  Member Join(const std::string& nick, const std::string& ticket = {}) {
    // Only prepares the client: ticket and recorder are set before the caller connects, so the
    // recorder sees the "connected" callback too.
    Member m;
    rt::ClientOptions o;
    o.nickName = nick;
    m.client = rt::CreateNetworkClient(server.RealtimeUrl(), o);
    m.client->SetRoomTicket(ticket);
    m.client->AddCallbackTarget(m.seen.get());
    return m;
  }
  // The nickname is wrong on purpose. If "Claimed" ever showed up as a member's name, the hub
  // would have believed the client instead of the ticket.
  Member Join(const Player& p) { return Join("Claimed", p.ticket); }
  // `p`'s client, connected.
  Member Connected(const Player& p) {
    Member m = Join(p);
    EXPECT_TRUE(m.client->ConnectUsingSettings());
    EXPECT_TRUE(RunUntil([&] { return m.seen->Has("connected"); }));
    return m;
  }
  // `p`'s client in the room it created.
  Member Creator(const Player& p, const std::string& room, const rt::RoomOptions& options = RaceRoom()) {
    // Returns once "joined" has been seen, so the room exists on the hub and another connection
    // can join it straight away.
    Member m = Connected(p);
    EXPECT_TRUE(m.client->CreateRoom(room, options));
    EXPECT_TRUE(RunUntil([&] { return m.seen->Has("joined"); }));
    return m;
  }

  // Frames until `done`, each after what the network is waited on (at most a
  // frame of real time); bounded.
  bool RunUntil(const std::function<bool()>& done, int frames = 1200) {
    // `done` is checked before each frame and once more after the last, so a condition met in the
    // final frame still counts, and one that already holds costs no frame at all.
    for (int i = 0; i < frames && !done(); ++i) {
      platform::net::NetActivity::WaitIdle(test_support::EngineDriver::kFrame);
      driver.Frame();
    }
    return done();
  }

  // Declared before the driver, so it is built first and destroyed last: lines logged while the
  // driver starts or shuts down are caught as well.
  EngineLog engineLog;
  test_support::EngineDriver driver;
};

TEST_F(RealtimeEndpointTest, NetworkClientsMeetInARoomAndHearEachOther) {
  Match match = MatchTwo();
  Member a = Join(match.owner), b = Join(match.joiner);
  ASSERT_TRUE(a.client->ConnectUsingSettings());
  ASSERT_TRUE(b.client->ConnectUsingSettings());
  // Both clients live on the same driver, so one RunUntil moves the two along together; the order
  // in which they connect doesn't matter.
  ASSERT_TRUE(RunUntil([&] { return a.seen->Has("connected") && b.seen->Has("connected"); }));
  EXPECT_EQ(a.client->Region(), "local");
  EXPECT_GT(platform::net::NetActivity::RealTimeHolds(), 0u) << "a live link keeps a fixed-clock frame loop to real time";
  ASSERT_TRUE(RunUntil([&] { return platform::net::NetActivity::Pending() == 0; }))
      << "nothing is awaited once the connect and the clock exchange are answered";
  ASSERT_TRUE(RunUntil([&] { return a.client->GetPing() >= 0; })) << "the clock exchange measures the round trip";

  ASSERT_TRUE(b.client->JoinRoom(match.room));
  ASSERT_TRUE(RunUntil([&] { return b.seen->Has("join failed 32758"); })) << "not created yet";
  ASSERT_TRUE(a.client->CreateRoom(match.room, RaceRoom()));
  ASSERT_TRUE(RunUntil([&] { return a.seen->Has("joined"); }));
  EXPECT_TRUE(a.seen->Has("created"));
  ASSERT_TRUE(b.client->JoinRoom(match.room));
  ASSERT_TRUE(RunUntil([&] { return b.seen->Has("joined") && a.seen->Has("entered 2"); }));

  const rt::RoomInfo* room = b.client->CurrentRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->MaxPlayers(), 4);
  EXPECT_FALSE(room->IsVisible());
  EXPECT_EQ(rt::ValueAs<std::int32_t>(room->CustomProperties().at("StartTime")), 999);
  EXPECT_EQ(b.client->PlayerList().size(), 2u);
  // Actor numbers follow the order of entry: the creator is 1 and the first joiner 2. The expected
  // texts such as "entered 2" and "master 2" rest on this.
  EXPECT_EQ(b.client->LocalPlayer()->actorNumber, 2);
  EXPECT_EQ(b.client->MasterClient()->nickName, match.owner.name) << "the name comes with the ticket, not the claim";
  EXPECT_TRUE(a.client->IsMasterClient());

  // Properties come back from the hub to every member, the setter too.
  ASSERT_TRUE(a.client->SetRoomProperties({{"StartTime", 12.5}}));
  ASSERT_TRUE(b.client->SetLocalPlayerProperties({{"ready", true}}));
  // Waits for both directions at once: the room change made by `a` as seen by `b`, and the player
  // change made by `b` as seen by `a`.
  ASSERT_TRUE(RunUntil([&] {
    const rt::Player* joiner = a.client->GetPlayer(2);
    return b.client->CurrentRoom()->CustomProperties().at("StartTime") == rt::Value(12.5) && joiner &&
           joiner->customProperties.contains("ready");
  }));
  EXPECT_EQ(a.client->CurrentRoom()->CustomProperties().at("StartTime"), rt::Value(12.5));

  // An event names its sender as the hub saw it.
  ASSERT_TRUE(b.client->RaiseEvent(4, {std::string("Bot -1"), std::int32_t{24316}}, {rt::ReceiverGroup::All}));
  // ReceiverGroup::All includes the sender, so `b` has to hear its own event too.
  ASSERT_TRUE(RunUntil([&] { return !a.seen->events.empty() && !b.seen->events.empty(); }));
  EXPECT_EQ(a.seen->events[0].sender, 2);
  EXPECT_EQ(a.seen->events[0].code, 4);
  // The index counts values of the asked type, not places in the list: the data is a string
  // followed by 24316, and the integer at index 0 is 24316.
  EXPECT_EQ(rt::NthOf<std::int32_t>(a.seen->events[0].customData, 0), 24316);

  // The master leaves: the other member takes over; then it disconnects.
  ASSERT_TRUE(a.client->LeaveRoom());
  ASSERT_TRUE(RunUntil([&] { return b.seen->Has("master 2") && a.seen->Has("left"); }));
  EXPECT_TRUE(b.client->IsMasterClient());
  b.client->Disconnect();
  ASSERT_TRUE(RunUntil([&] { return b.seen->Has("disconnected DisconnectByClientLogic"); }));
  // One link is left because `a` has left the room but not disconnected; only the socket of `b` is
  // gone.
  ASSERT_TRUE(RunUntil([&] { return server.OpenRealtimeConnections() == 1; })) << "its socket is closed";
}

TEST_F(RealtimeEndpointTest, AServerThatStopsDisconnectsItsClientsAndNoServerFailsTheConnect) {
  Match match = MatchTwo();
  Member a = Creator(match.owner, match.room, {});
  // Stopped while the client is still in the room, so the client has to notice the loss by itself
  // and leave both the room and the connected state.
  server.Stop();
  ASSERT_TRUE(RunUntil([&] { return a.seen->Has("disconnected DisconnectByServerLogic"); }));
  EXPECT_FALSE(a.client->InRoom());
  EXPECT_EQ(a.client->State(), rt::ClientState::Disconnected);
  EXPECT_TRUE(platform::net::NetActivity::WaitIdle(5.0)) << "a closed link holds no network activity " << platform::net::NetActivity::Pending();

  // The client may try again; with nothing listening the connect fails.
  ASSERT_TRUE(a.client->ConnectUsingSettings());
  ASSERT_TRUE(RunUntil([&] { return a.seen->Has("disconnected ExceptionOnConnect"); }));
}

// Reads hub messages until one of `name`; nullopt when the connection ends.
std::optional<rt::HubMessage> ReadUntil(ProtocolClient& raw, std::string_view name) {
  // Messages with other names are read and thrown away, so calls must ask for names in the order
  // they arrive: one skipped here can't be found later. The end also comes when a single read
  // waits past the client's limit.
  while (auto bytes = raw.ReadBytes()) {
    std::string why;
    auto m = rt::DecodeHubMessage(*bytes, &why);
    EXPECT_TRUE(m) << why;
    if (m && rt::MessageName(*m) == name) return m;
  }
  return std::nullopt;
}

// Wraps an operation, or a record, in the client message that the realtime endpoint decodes.
std::vector<std::uint8_t> Up(Upstream op) { return rt::EncodeClientMessage(rt::ClientMessage(std::move(op))); }

// `a` is an ordinary client that owns the room and acts as the witness: what the raw connection
// sends counts as refused if `a` sees nothing of it and the engine log names the reason.
TEST_F(RealtimeEndpointTest, AHostileConnectionGetsNothingPastTheHubsChecks) {
  Match match = MatchTwo();
  Member a = Creator(match.owner, match.room);

  // A matched member that misbehaves.
  ProtocolClient raw(server.Port(), "/realtime");
  // Records before the connect go nowhere.
  raw.SendBytes(Up(rt::Record(rt::EventRecord{0, 4, rt::ReceiverGroup::All, {}, {}})));
  // The event sent just before this has the same code as the forged one below, so had it been
  // delivered, `a` would end up with two events instead of one.
  raw.SendBytes(Up(ConnectOp{}));
  ASSERT_TRUE(ReadUntil(raw, "connected"));
  raw.SendBytes(Up(JoinRoomOp{match.room, "Mallory", {}, match.joiner.ticket}));
  auto entered = ReadUntil(raw, "room entered");
  ASSERT_TRUE(entered);
  // The forged records below depend on this number: the raw member is 2, so claiming actor 1 means
  // posing as the owner.
  EXPECT_EQ(std::get<RoomEnteredMsg>(std::get<Downstream>(*entered)).localActor, 2);
  ASSERT_TRUE(RunUntil([&] { return a.seen->Has("entered 2"); }));

  // A forged sender is replaced by the connection's member; a join notice, a
  // master switch and another member's properties are refused.
  raw.SendBytes(Up(rt::Record(rt::EventRecord{1, 4, rt::ReceiverGroup::All, {}, {std::string("forged")}})));
  raw.SendBytes(Up(rt::Record(rt::JoinRecord{7, "Ghost", {}})));
  raw.SendBytes(Up(rt::Record(rt::MasterSwitchRecord{1, 2})));
  raw.SendBytes(Up(rt::Record(rt::PropertyChangeRecord{1, 1, {{"ready", true}}})));
  // Bytes that are no message, and a text frame, are dropped; the link stays.
  raw.SendBytes({0xc1, 0x00});
  raw.SendText("{\"t\":\"room.join\"}");
  // Also a marker: the messages of one connection are handled in order, so once the pong is back,
  // everything sent above has been dealt with and the log can be checked.
  raw.SendBytes(rt::EncodeClientMessage(rt::PingMsg{42.0}));
  auto pong = ReadUntil(raw, "pong");
  ASSERT_TRUE(pong);
  EXPECT_EQ(std::get<rt::PongMsg>(*pong).sentAt, 42.0);

  ASSERT_TRUE(RunUntil([&] { return !a.seen->events.empty(); }));
  // The record claimed sender 1 and arrives as 2.
  EXPECT_EQ(a.seen->events[0].sender, 2);
  EXPECT_EQ(a.seen->events.size(), 1u) << "the record sent before the connect went nowhere";
  EXPECT_FALSE(a.seen->Has("entered 7"));
  EXPECT_TRUE(a.client->IsMasterClient());
  EXPECT_FALSE(a.client->LocalPlayer()->customProperties.contains("ready"));
  EXPECT_TRUE(engineLog.Contains("only the hub sends these"));
  EXPECT_TRUE(engineLog.Contains("not the master"));
  EXPECT_TRUE(engineLog.Contains("not its own properties"));
  EXPECT_TRUE(engineLog.Contains("[RealtimeEndpoint] Refused 2 bytes"));
  EXPECT_TRUE(engineLog.Contains("[RealtimeEndpoint] Dropped a text frame"));

  // A message over the limit ends the connection, and its member leaves.
  // The server may close while the frame is still being written: either way the link ends.
  try {
    // The text alone is 102400 bytes against a limit of 66048.
    raw.SendBytes(Up(rt::Record(rt::EventRecord{2, 4, rt::ReceiverGroup::All, {}, {std::string(100 * 1024, 'x')}})));
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(raw.WaitClosed());
  // The other members have to hear of the closed link, otherwise the room would keep a player who
  // is no longer there.
  ASSERT_TRUE(RunUntil([&] { return a.seen->Has("gone 2"); }));
  EXPECT_EQ(a.client->PlayerList().size(), 1u);
}

TEST_F(RealtimeEndpointTest, AConnectionThatStopsReadingIsClosedInsteadOfBufferedWithoutEnd) {
  Match match = MatchTwo();
  Member a = Creator(match.owner, match.room, {});
  ProtocolClient raw(server.Port(), "/realtime");
  raw.SendBytes(Up(ConnectOp{}));
  raw.SendBytes(Up(JoinRoomOp{match.room, "Never reads", {}, match.joiner.ticket}));
  ASSERT_TRUE(ReadUntil(raw, "room entered"));
  // `a` must know of the second member before it starts sending, since the events go to the others
  // in the room.
  ASSERT_TRUE(RunUntil([&] { return a.seen->Has("entered 2"); }));
  // Far more than the socket buffers hold, and than the server may queue.
  const std::string chunk(60 * 1024, 'x');
  // 400 times 61440 is 24,576,000 bytes, against 4,194,304 allowed in the queue. The raw side
  // reads nothing from here on, so the backlog can only grow.
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(a.client->RaiseEvent(4, {chunk}, {rt::ReceiverGroup::Others}));
  ASSERT_TRUE(RunUntil([&] { return a.seen->Has("gone 2"); }));
  EXPECT_TRUE(engineLog.Contains("reads too slowly"));
  EXPECT_EQ(a.client->PlayerList().size(), 1u);
}

// The records a raw connection receives until one of `name` arrives.
std::optional<rt::Record> ReadRecordUntil(ProtocolClient& raw, std::string_view name) {
  // Built on ReadUntil, so records and messages passed over are lost here too. Asking for "record"
  // first is what makes the two `std::get` calls fit; a wrong alternative would throw.
  while (auto m = ReadUntil(raw, "record")) {
    const auto& rec = std::get<rt::detail::SharedRecord>(std::get<Downstream>(*m));
    if (rec && rt::RecordName(*rec) == name) return *rec;
  }
  return std::nullopt;
}

TEST_F(RealtimeEndpointTest, ARoomNeverHoldsMorePropertiesThanAJoinerCanRead) {
  Match match = MatchTwo();
  Member a = Creator(match.owner, match.room), b = Connected(match.joiner);
  // Each change is within the limit; together they would pass it.
  auto keys = [](const std::string& prefix) {
    // 40 keys for each prefix. With the 4 the room starts with, the first change gives 44 and the
    // second would give 84.
    rt::Properties p;
    for (int i = 0; i < 40; ++i) p[prefix + std::to_string(i)] = i;
    return p;
  };
  ASSERT_TRUE(a.client->SetRoomProperties(keys("a")));
  ASSERT_TRUE(a.client->SetRoomProperties(keys("b")));
  // The joiner waits for the refusal to be logged, so it enters after both changes have been
  // decided and not between them.
  ASSERT_TRUE(RunUntil([&] { return engineLog.Contains("the change would leave"); }));
  ASSERT_TRUE(b.client->JoinRoom(match.room));
  ASSERT_TRUE(RunUntil([&] { return b.seen->Has("joined"); })) << "the joiner gets in";
  // 44 and not something between 44 and 84: a refused change is dropped whole, with none of its
  // keys applied.
  EXPECT_EQ(b.client->CurrentRoom()->CustomProperties().size(), 4u + 40u);
  EXPECT_LE(b.client->CurrentRoom()->CustomProperties().size(), rt::kMaxProperties);
}

TEST_F(RealtimeEndpointTest, TheRoomCacheIsBoundedAndALaterJoinerStillGetsIn) {
  Match match = MatchTwo();
  ProtocolClient raw(server.Port(), "/realtime");
  raw.SendBytes(Up(ConnectOp{}));
  ASSERT_TRUE(ReadUntil(raw, "connected"));
  // The hoarder is alone in the room, so its events reach nobody at first; they matter only as
  // cache for whoever joins later.
  raw.SendBytes(Up(CreateRoomOp{match.room, {}, "Hoarder", {}, match.owner.ticket}));
  ASSERT_TRUE(ReadUntil(raw, "room entered"));
  const std::string chunk(60 * 1024, 'c');
  // 200 events of 61440 bytes come to 12,288,000 bytes, well past what the cache may hold, so the
  // later ones are refused.
  for (int i = 0; i < 200; ++i)
    raw.SendBytes(Up(rt::Record(rt::EventRecord{0, 7, rt::ReceiverGroup::Others, rt::EventCaching::AddToRoomCache, {chunk}})));
  raw.SendBytes(rt::EncodeClientMessage(rt::PingMsg{1.0}));
  ASSERT_TRUE(ReadUntil(raw, "pong")) << "every event has been taken or refused";
  EXPECT_TRUE(engineLog.Contains("the room's cache is full"));

  Member late = Connected(match.joiner);
  ASSERT_TRUE(late.client->JoinRoom(match.room));
  // At least 30 events, about 1.8 MB, shows that the cache really was replayed; a bound from above
  // alone would also pass with an empty cache.
  ASSERT_TRUE(RunUntil([&] { return late.seen->Has("joined") && late.seen->events.size() >= 30; }));
  // Whole events that fit in the cache limit, rounded down by the integer division.
  EXPECT_LE(late.seen->events.size(), platform::realtime::RoomHub::kMaxCachedBytes / chunk.size());
  EXPECT_FALSE(engineLog.Contains("reads too slowly")) << "the whole cache fits what a joiner may have waiting";
}

TEST_F(RealtimeEndpointTest, AMemberThatSendsNothingIsClosedAndTheMasterRolePassesOn) {
  Match match = MatchTwo();
  ProtocolClient master(server.Port(), "/realtime"), other(server.Port(), "/realtime");
  master.SendBytes(Up(ConnectOp{}));
  other.SendBytes(Up(ConnectOp{}));
  ASSERT_TRUE(ReadUntil(master, "connected"));
  ASSERT_TRUE(ReadUntil(other, "connected"));
  master.SendBytes(Up(CreateRoomOp{match.room, RaceRoom(), "Stalled", {}, match.owner.ticket}));
  ASSERT_TRUE(ReadUntil(master, "room entered"));
  // The master created the room and is actor 1; this member becomes 2 and should inherit the role.
  other.SendBytes(Up(JoinRoomOp{match.room, "Alive", {}, match.joiner.ticket}));
  ASSERT_TRUE(ReadUntil(other, "room entered"));
  // The live member pings now and then; the master goes quiet.
  now += 6;
  // Sent at 6 on the fixture's clock, and the pong is awaited before the clock moves again, so the
  // ping counts at 6. At 10 this member has been quiet for 4 and the master for the full 10.
  other.SendBytes(rt::EncodeClientMessage(rt::PingMsg{1.0}));
  ASSERT_TRUE(ReadUntil(other, "pong"));
  now += 4;
  other.SendBytes(rt::EncodeClientMessage(rt::PingMsg{2.0}));
  ASSERT_TRUE(ReadUntil(other, "pong"));
  EXPECT_TRUE(master.WaitClosed()) << "ten seconds of silence";
  EXPECT_TRUE(engineLog.Contains("sent nothing for 10 s"));
  // The leave is looked for first because it comes before the master switch; in the other order,
  // ReadRecordUntil would throw it away.
  auto left = ReadRecordUntil(other, "leave");
  ASSERT_TRUE(left);
  EXPECT_EQ(std::get<rt::LeaveRecord>(*left).actor, 1);
  auto switched = ReadRecordUntil(other, "master switch");
  ASSERT_TRUE(switched);
  EXPECT_EQ(std::get<rt::MasterSwitchRecord>(*switched).newMaster, 2) << "handed over as a leave does";
  EXPECT_EQ(server.OpenRealtimeConnections(), 1) << "the member that pinged stays";
}

// Needs no server: it ties together two constants kept in different classes, so that changing one
// without the other fails here.
TEST(RealtimeSilenceTest, TheClientPingsWellWithinTheSilenceAllowed) {
  // With 10 s of silence allowed, pings may be at most 5 s apart, which leaves time for one that
  // is late or missing.
  EXPECT_LE(2 * platform::realtime::detail::RemoteHub::kPingEverySeconds,
            static_cast<double>(RealtimeEndpoint::kSilentMemberSeconds));
}

// The refusal a raw connection gets for `op`.
std::string RefusalOf(ProtocolClient& raw, Upstream op) {
  // The connection must already have sent its ConnectOp. The result is the code, a space and the
  // message, and callers look for a part of the message in it; "(none)" matches none of those
  // parts.
  raw.SendBytes(Up(std::move(op)));
  auto failed = ReadUntil(raw, "operation failed");
  if (!failed) return "(none)";
  const auto& m = std::get<OpFailedMsg>(std::get<Downstream>(*failed));
  return std::to_string(static_cast<int>(m.code)) + " " + m.message;
}

TEST_F(RealtimeEndpointTest, OnlyTheMatchedEnterARaceRoomAndOnlyItsOwnerCreatesIt) {
  Match match = MatchTwo();
  const std::string room = "dev_" + match.room;  // as a game in test mode names it
  // The id after this match's own, standing for a room whose players have not been matched yet.
  const std::string next = std::to_string(match.roomID + 1);
  ProtocolClient outsider(server.Port(), "/realtime");
  outsider.SendBytes(Up(ConnectOp{}));
  ASSERT_TRUE(ReadUntil(outsider, "connected"));
  struct Case {
    std::string what;
    Upstream op;
    std::string refusal;
  };
  // All of these run before the owner creates the room, so a create is turned down for its ticket
  // and not because the name is taken. They share one connection, which also shows that a refusal
  // doesn't use it up.
  const std::vector<Case> refused = {
      {"creating without a ticket", CreateRoomOp{room, RaceRoom(), "Outsider", {}, ""}, "No ticket"},
      {"creating the next room ahead of its players", CreateRoomOp{next, RaceRoom(), "Outsider", {}, ""}, "No ticket"},
      {"a ticket for another room", CreateRoomOp{next, RaceRoom(), "Outsider", {}, match.owner.ticket}, "No ticket"},
      {"a made-up ticket", CreateRoomOp{room, RaceRoom(), "Outsider", {}, std::string(32, 'a')}, "No ticket"},
      {"a joiner's ticket", CreateRoomOp{room, RaceRoom(), "Joiner", {}, match.joiner.ticket}, "Only the owner"},
      {"joining without a ticket", JoinRoomOp{room, "Outsider", {}, ""}, "No ticket"},
      {"a random join", JoinRoomOp{"", "Outsider", {}, match.joiner.ticket}, "by ticket"},
  };
  for (const auto& c : refused)
    EXPECT_NE(RefusalOf(outsider, c.op).find(c.refusal), std::string::npos) << c.what;
  EXPECT_EQ(server.OpenRealtimeConnections(), 1) << "a refusal leaves the link open";

  // The matched players meet all the same, under the names the server knows.
  Member a = Creator(match.owner, room), b = Connected(match.joiner);
  ASSERT_TRUE(b.client->JoinRoom(room));
  ASSERT_TRUE(RunUntil([&] { return b.seen->Has("joined") && a.seen->Has("entered 2"); }));
  EXPECT_EQ(a.client->GetPlayer(2)->nickName, match.joiner.name);
  EXPECT_EQ(b.client->LocalPlayer()->nickName, match.joiner.name);
  // One ticket, one member.
  EXPECT_NE(RefusalOf(outsider, JoinRoomOp{room, "Twin", {}, match.joiner.ticket}).find("Already in room"),
            std::string::npos);
  // The second use of the joiner's ticket added no member: still the owner and the joiner.
  EXPECT_EQ(b.client->PlayerList().size(), 2u);
}

TEST_F(RealtimeEndpointTest, TheRoomsOwnershipPassesOnlyOnceItsOwnerHasLeftTheRealtimeRoom) {
  Match match = MatchTwo();
  for (Player* p : {&match.owner, &match.joiner})
    ASSERT_EQ(Code(p->c->Request("room.event", TrelkObject{{"actionID", "game.ready"}})), "ok");
  Member a = Creator(match.owner, match.room), b = Connected(match.joiner);
  ASSERT_TRUE(b.client->JoinRoom(match.room));
  ASSERT_TRUE(RunUntil([&] { return b.seen->Has("joined"); }));

  // `params` is taken by value, so adding the action leaves the caller's object unchanged and
  // `ownersFinish` can be sent twice.
  auto event = [](Player& p, const std::string& action, TrelkObject params = {}) {
    params.Set("actionID", action);
    return Code(p.c->Request("room.event", std::move(params)));
  };
  // Sent by the joiner but about the owner, which is allowed only to the room's owner: refused at
  // first, and accepted once the joiner has taken the room over.
  const TrelkObject ownersFinish{{"targetID", match.owner.account.id}, {"time", 26000}, {"points", 3}};
  EXPECT_EQ(event(match.joiner, "game.setOwner"), "notAllowed") << "the owner is still racing";
  EXPECT_EQ(event(match.joiner, "game.finish", ownersFinish), "notAllowed");

  // The owner's link drops; the hub tells the server, and the new master
  // takes the room over and reports the owner's car.
  a.client->SimulateConnectionLoss();
  a.client.reset();
  // The master switch shows that the hub has already removed the owner, which the game server
  // requires before it lets the ownership go.
  ASSERT_TRUE(RunUntil([&] { return b.seen->Has("master 2"); }));
  EXPECT_EQ(event(match.joiner, "game.setOwner"), "ok");
  now += 30;
  EXPECT_EQ(event(match.joiner, "game.finish", ownersFinish), "ok");
  // Only the owner's realtime link was dropped. Its main connection still works, so the request
  // does arrive and is refused on its merits.
  EXPECT_EQ(event(match.owner, "game.setOwner"), "notAllowed") << "not back from a member that has gone";
}

}  // namespace
}  // namespace game_server::testing
