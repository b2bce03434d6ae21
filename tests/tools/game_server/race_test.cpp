// Matchmaking, rooms and race results against scripted players: the search
// ends in bounded time, places follow arrival, only the owner reports bots,
// and every refused report leaves the accounts as they were. Time moves only
// by the test's clock, and the server's timers are run by hand after it moves.

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "server_fixture.h"

namespace game_server::testing {
namespace {

using server_client::TrelkList;
using server_client::TrelkValue;

// The clock steps in the tests fit these numbers. A search waits 5 s per step of maxTime, so
// maxTime 2 waits 10 s; a room that is not joined dies at 30 s and a race that does not end at 900
// s. Changing one of them means changing the steps that go with it.
ServerSettings RaceSettings() {
  ServerSettings s = TestSettings();
  s.matchWaitSeconds = 5;
  s.roomJoinSeconds = 30;
  s.raceSeconds = 900;
  return s;
}

// One scripted racer with a connection, an account and a car of its own. Pushes that arrive while
// a reply is awaited gather in c->others, and Take looks for them there. The connection is held by
// a unique_ptr, so a Player can be moved but not copied.
struct Player {
  std::unique_ptr<ProtocolClient> c;
  Account account;
  // The server's id for this car, not the table id; 0 until NewPlayer fills it in.
  std::int32_t car = 0;

  // The parameters are taken by value, so adding the action to them does not touch the caller's
  // object.
  TrelkObjectPtr Run(const std::string& action, TrelkObject params = {}) {
    params.Set("actionID", action);
    return c->Request("action.run", std::move(params));
  }
  // Same form as Run, but sent as room.event, which acts on the room the sender is in.
  TrelkObjectPtr Event(const std::string& action, TrelkObject params = {}) {
    params.Set("actionID", action);
    return c->Request("room.event", std::move(params));
  }
  // A target of 0 is the sender, a negative one a bot of the room counted from -1, and a positive
  // one the account id of another member. The time is in milliseconds and leaves out the countdown
  // before the race.
  TrelkObjectPtr Finish(std::int32_t target, std::int32_t time, std::int32_t points) {
    return Event("game.finish", {{"targetID", target}, {"time", time}, {"points", points}});
  }
  // Gives just the reply's code. The default maxTime of 1 is the shortest wait.
  std::string Queue(std::int32_t track = 1, std::int32_t maxTime = 1) {
    return Code(c->Request("matchmaking.add",
                           {{"typeID", "race"}, {"carID", car}, {"trackID", track}, {"maxTime", maxTime}}));
  }
  // A round trip: every push sent before it is in `others` afterwards.
  void Flush() { c->Request("badge.get"); }
  // The pushes of a type received so far, taken out of `others`.
  std::vector<TrelkObjectPtr> Take(const std::string& type) {
    // Without this round trip a push still under way would be missed, and a check that none came
    // would pass too early.
    Flush();
    std::vector<TrelkObjectPtr> out;
    // An id of 0 marks a push, so replies kept in others stay there. Matches leave in the order
    // they arrived, and a second Take of the same type finds only newer ones.
    std::erase_if(c->others, [&](const TrelkObjectPtr& m) {
      if (m->SafeGetValue<std::int32_t>("id", -1) != 0 || m->SafeGetValue<std::string>("t", "") != type) return false;
      out.push_back(m);
      return true;
    });
    return out;
  }
  // Gives -1 when the key is missing. Pushes read on the way are kept in others, so calling this
  // between two steps loses none.
  std::int64_t Attr(const std::string& key) {
    auto list = Data(c->Request("attr.getAll"))->SafeGetValue("data").AsList();
    for (const auto& e : *list)
      if (e.AsObject()->SafeGetValue<std::string>("key", "") == key) return AsInt((*e.AsObject())["val"]);
    return -1;
  }
  // Puts the attributes and the chests into one text, so a single comparison shows whether a
  // refused report changed either.
  std::string Profile() {
    return Data(c->Request("attr.getAll"))->ToJSONString() + Data(Run("chest.get"))->ToJSONString();
  }
};

// The helpers take an optional server because some tests start their own beside the fixture's.
// Those servers are given the same clock, so moving now moves it for both.
class RaceTest : public GameServerTest {
 protected:
  RaceTest() : GameServerTest(RaceSettings()) {}

  // `on`: a server of the test's own; the fixture's by default.
  Player NewPlayer(GameServer* on = nullptr) {
    Player p;
    // The connection decides which server a player's requests reach. Tick and Seed go to a server
    // directly, so they need the same `on` passed again; otherwise they would act on the fixture's
    // server.
    p.c = on ? std::make_unique<ProtocolClient>(on->Port(), "/") : Connect();
    p.account = RegisterAndLogIn(*p.c);
    auto cars = Data(p.Run("car.get"))->SafeGetValue("cars").AsList();
    // A new account has one car, so the first entry is the one to race with.
    p.car = (*cars)[0].AsObject()->SafeGetValue<std::int32_t>("id", 0);
    return p;
  }
  // Moving the clock alone forms no room and ends none in these tests; this call does. The
  // messages that Tick makes are returned to WithLogic, where Seed has none and returns an empty
  // list.
  void Tick(GameServer* on = nullptr) {
    (on ? *on : server).WithLogic([](GameLogic& logic) { return logic.Tick(); });
  }
  // Writes to the store directly and so gets round the protocol's checks. It sets up states a
  // client may not set for itself, such as VIP time, hard currency or a running upgrade.
  void Seed(const std::function<void(AccountStore&)>& fn, GameServer* on = nullptr) {
    (on ? *on : server).WithLogic([&](GameLogic& logic) {
      fn(logic.Store());
      return std::vector<Outgoing>{};
    });
  }
  // Queued, matched after the wait, joined and started: the room id.
  std::int32_t StartAlone(Player& p, GameServer* on = nullptr) {
    EXPECT_EQ(p.Queue(), "ok");
    // Exactly the wait of maxTime 1, so the next Tick forms the room and fills it with bots.
    now += 5;
    Tick(on);
    auto start = p.Take("matchmaking.start");
    EXPECT_EQ(start.size(), 1u);
    // GoogleTest's ASSERT macros need a function that returns void. This one returns the room id,
    // so an empty list is left by hand before start[0] is read.
    if (start.empty()) return 0;
    const auto room = Data(start[0])->SafeGetValue<std::int32_t>("roomID", 0);
    EXPECT_EQ(Code(p.c->Request("room.join", {{"typeID", "race"}, {"roomID", room}})), "ok");
    // Bots do not report themselves ready, so the one real member's word starts the race.
    EXPECT_EQ(Code(p.Event("game.ready")), "ok");
    // Takes the start push out, so that others does not carry it into the checks of the race.
    p.Take("game.start");
    return room;
  }
  // Two players matched into one room, both joined and started; `a` owns it.
  void StartPair(Player& a, Player& b) {
    // ASSERT can be used here because the function returns void, but it leaves only this helper:
    // the calling test goes on after a failure.
    ASSERT_EQ(a.Queue(), "ok");
    now += 1;
    ASSERT_EQ(b.Queue(), "ok");
    // At the Tick, a has waited 1 + 4 = 5 s and b only 4. The search that runs out takes the other
    // one of its track along.
    now += 4;
    Tick();
    auto sa = a.Take("matchmaking.start");
    auto sb = b.Take("matchmaking.start");
    ASSERT_EQ(sa.size(), 1u);
    ASSERT_EQ(sb.size(), 1u);
    const auto room = Data(sa[0])->SafeGetValue<std::int32_t>("roomID", 0);
    ASSERT_EQ(Data(sb[0])->SafeGetValue<std::int32_t>("roomID", 0), room) << "one track, one room";
    ASSERT_EQ(Code(a.c->Request("room.join", {{"typeID", "race"}, {"roomID", room}})), "ok");
    ASSERT_EQ(Code(b.c->Request("room.join", {{"typeID", "race"}, {"roomID", room}})), "ok");
    ASSERT_EQ(Code(a.Event("game.ready")), "ok");
    // Take makes a round trip first, so an early start sent after a's ready would already be here.
    EXPECT_TRUE(a.Take("game.start").empty()) << "the start waits for every member";
    ASSERT_EQ(Code(b.Event("game.ready")), "ok");
    EXPECT_EQ(a.Take("game.start").size(), 1u);
    EXPECT_EQ(b.Take("game.start").size(), 1u);
  }
};

TEST_F(RaceTest, APlayerRacesBotsFromTheStartClickToTheChest) {
  Player p = NewPlayer();
  ASSERT_EQ(p.Queue(1, 2), "ok");
  // One second short of the 10 s, to show that the room does not form early.
  now += 9;
  Tick();
  EXPECT_TRUE(p.Take("matchmaking.start").empty()) << "maxTime 2 waits 10 s for real players";
  now += 1;
  Tick();
  auto start = p.Take("matchmaking.start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(Code(start[0]), "ok");
  auto users = Data(start[0])->SafeGetValue("users").AsList();
  ASSERT_EQ(users->size(), 4u);
  EXPECT_EQ((*users)[0].AsObject()->SafeGetValue<std::int32_t>("id", 0), p.account.id) << "real players first";
  EXPECT_EQ((*users)[0].AsObject()->SafeGetValue<std::int32_t>("level", 0), 1);
  // A bot has no account, so its id here is 0. The finish reports name it by a negative number
  // instead.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ((*users)[i].AsObject()->SafeGetValue<std::int32_t>("id", -1), 0);
    EXPECT_TRUE((*users)[i].AsObject()->SafeGetValue<bool>("isBot", false));
  }
  const auto room = Data(start[0])->SafeGetValue<std::int32_t>("roomID", 0);
  EXPECT_GT(room, 0);
  EXPECT_EQ(p.Attr("energy"), 10) << "a search costs nothing";

  // A room next to the right one. The refusal must leave the player's own match usable, which the
  // next join shows.
  EXPECT_EQ(Code(p.c->Request("room.join", {{"typeID", "race"}, {"roomID", room + 1}})), "wrongState");
  auto joined = p.c->Request("room.join", {{"typeID", "race"}, {"roomID", room}});
  ASSERT_EQ(Code(joined), "ok");
  EXPECT_EQ(Data(joined)->SafeGetValue<std::int32_t>("roomID", 0), room);
  auto places = Data(joined)->SafeGetValue("users").AsList();
  ASSERT_EQ(places->size(), 4u);
  // Counted over all four places, so a second owner would fail too; the check after it shows that
  // the owner is the real player.
  int owners = 0;
  for (const auto& u : *places) owners += u.AsObject()->SafeGetValue<bool>("isOwner", false) ? 1 : 0;
  EXPECT_EQ(owners, 1);
  EXPECT_TRUE((*places)[0].AsObject()->SafeGetValue<bool>("isOwner", false));
  EXPECT_EQ(Code(p.c->Request("room.join", {{"typeID", "race"}, {"roomID", room}})), "alreadyInRoom");
  EXPECT_EQ(p.Attr("energy"), 9) << "the race's point is taken once, at the join";

  EXPECT_EQ(Code(p.Finish(0, 60000, 10)), "wrongState") << "no finish before the start";
  ASSERT_EQ(Code(p.Event("game.ready")), "ok");
  EXPECT_EQ(p.Take("game.start").size(), 1u);
  EXPECT_EQ(Code(p.Event("game.jump")), "unknownAction");

  // The player owns the room and may report its bots. The clock has not moved since the start, yet
  // 60 s are accepted: the comparison with the clock that the two-player tests meet does not show
  // in a room with one real player.
  auto bot = p.Finish(-1, 60000, 35);
  ASSERT_EQ(Code(bot), "ok");
  EXPECT_EQ(Data(bot)->SafeGetValue<std::int32_t>("place", 0), 1);
  // 61 s are slower than the bot's 60 s, so this is place 2. Of the 120 points reported, 62 count.
  auto own = p.Finish(0, 61000, 120);
  ASSERT_EQ(Code(own), "ok");
  EXPECT_EQ(Data(own)->SafeGetValue<std::int32_t>("place", 0), 2);
  EXPECT_EQ(Data(own)->SafeGetValue<std::int32_t>("points", 0), 62) << "no more than Harbor's coins";
  auto finished = p.Take("game.finished");
  // The forms of the two racers come in the order of the reports, and the chest form comes last.
  ASSERT_EQ(finished.size(), 3u) << "two racer forms and the chest form";
  EXPECT_EQ(Data(finished[0])->SafeGetValue<std::int32_t>("id", 0), -1);
  EXPECT_EQ(Data(finished[1])->SafeGetValue<std::int32_t>("id", 0), p.account.id) << "an own finish carries the user id";
  EXPECT_EQ(Data(finished[1])->SafeGetValue<std::int32_t>("place", 0), 2);
  auto chest = Data(finished[2]);
  EXPECT_EQ(chest->SafeGetValue<std::int32_t>("chestID", 0), 1) << "level 1's chest for a second place";
  EXPECT_FALSE(chest->SafeGetValue<bool>("isTempChest", true));
  // A second place counts as a loss for the streak.
  EXPECT_EQ(chest->SafeGetValue<std::int32_t>("raceLoseConsecutive", 0), 1);
  // 45 for a second place plus the track's 62 coins at 0.5.
  EXPECT_EQ(p.Attr("exp"), 76);
  EXPECT_TRUE(p.Take("user.level").empty());
  EXPECT_EQ(p.Attr("raceCount"), 1);
  auto slots = Data(p.Run("chest.get"))->SafeGetValue("list").AsList();
  ASSERT_EQ(slots->size(), 1u);
  // The chest announced in the push now lies in a slot under the same table id.
  EXPECT_EQ((*slots)[0].AsObject()->SafeGetValue<std::int32_t>("itemID", 0), 1);

  EXPECT_EQ(Code(p.c->Request("room.leave")), "ok");
  EXPECT_EQ(Code(p.c->Request("room.leave")), "ok") << "also outside a room";
  auto board = Data(p.c->Request("leaderboard.get", {{"boardID", "exp_7days"}, {"minPlace", 1}, {"limit", 100},
                                                     {"getSelf", true}}));
  auto self = board->SafeGetValue("self").AsObject();
  // No one else has raced on this server, so the player leads the board.
  EXPECT_EQ(self->SafeGetValue<std::int32_t>("place", 0), 1);
  EXPECT_TRUE((*self)["score"].TryGet<double>() || (*self)["score"].TryGet<float>()) << "the score is a float";
  // The score is the experience gained in the race, the same 76 as above.
  EXPECT_EQ(self->SafeGetValue<double>("score", 0), 76.0);
  EXPECT_EQ(p.Queue(), "ok") << "after leaving, a new search";
}

TEST_F(RaceTest, TwoMembersGetPlacesFromTheirTimesAndOnlyTheOwnerReportsOthers) {
  Player a = NewPlayer(), b = NewPlayer();
  StartPair(a, b);
  // 70 s of racing after the 4-s countdown.
  now += 74;
  // `from` points to one of the two players above, so a row can choose who sends the report.
  struct Case {
    std::string what;
    Player* from;
    std::int32_t target, time;
    std::string code;
  };
  // The race has run 74 - 4 = 70 s, so 60000 is too short and 80000 too long. 16 minutes are 960
  // s, more than the 900 s a race may last. Two real members leave two bots, -1 and -2, so -3
  // names none. INT32_MIN has no positive counterpart in 32 bits, so code that negates a bot's id
  // must refuse it beforehand.
  const std::vector<Case> refused = {
      {"a bot report from a member who does not own the room", &b, -1, 70000, "notAllowed"},
      {"a bot place the room does not have", &a, -3, 70000, "wrongValue"},
      {"a bot place far out", &a, -100, 70000, "wrongValue"},
      {"the lowest id there is", &a, INT32_MIN, 70000, "wrongValue"},
      {"the finish of a member who is still racing", &a, b.account.id, 70000, "notAllowed"},
      {"a racer who is not in the room", &a, b.account.id + 100, 70000, "wrongValue"},
      {"a time of zero", &a, 0, 0, "wrongValue"},
      {"a negative time", &a, 0, -5, "wrongValue"},
      {"a time beyond any race", &a, 0, 16 * 60 * 1000, "wrongValue"},
      {"a time shorter than the server's clock allows", &a, 0, 60000, "wrongValue"},
      {"a time longer than the race has run", &a, 0, 80000, "wrongValue"},
  };
  for (const auto& k : refused) {
    // Taken anew for each row and for both players, because a report by one can name the other.
    const std::string before = a.Profile() + b.Profile();
    EXPECT_EQ(Code(k.from->Finish(k.target, k.time, 50)), k.code) << k.what;
    EXPECT_EQ(a.Profile() + b.Profile(), before) << k.what << ": nothing is stored";
    EXPECT_TRUE(a.Take("game.finished").empty()) << k.what;
  }
  // A text in place of the time is a malformed request, which has a different code from a number
  // outside its limits.
  EXPECT_EQ(Code(a.Event("game.finish", {{"targetID", 0}, {"time", "fast"}, {"points", 1}})), "badRequest");

  auto first = a.Finish(0, 70000, 5000);
  ASSERT_EQ(Code(first), "ok");
  EXPECT_EQ(Data(first)->SafeGetValue<std::int32_t>("place", 0), 1);
  EXPECT_EQ(Data(first)->SafeGetValue<std::int32_t>("points", 0), 62) << "points are capped at the track's coins";
  // The repeat sends 1000 and 0, so a time of 70000 in the answer can only be the stored one. The
  // code also shows that an earlier finish is looked at before the new time, which would be too
  // short.
  auto again = a.Finish(0, 1000, 0);
  EXPECT_EQ(Code(again), "alreadyFinished");
  EXPECT_EQ(Data(again)->SafeGetValue<std::int32_t>("time", 0), 70000) << "with the recorded values";
  // Brings the race to 75 - 4 = 71 s, the time b reports.
  now += 1;
  auto second = b.Finish(0, 71000, 10);
  EXPECT_EQ(Data(second)->SafeGetValue<std::int32_t>("place", 0), 2);
  // The clock stands at 71 s and 72 s still pass, so the check leaves a small margin. The 80 s
  // reported at 70 s were beyond it.
  EXPECT_EQ(Code(a.Finish(-1, 72000, 0)), "ok");
  // Both hear every finish, in one order.
  for (Player* p : {&a, &b}) {
    std::vector<std::int64_t> ids;
    // Chest forms come under the same type but have no place, so the key tells them from the
    // racers' forms.
    for (const auto& m : p->Take("game.finished"))
      if (Data(m)->ContainsKey("place")) ids.push_back(Data(m)->SafeGetValue<std::int32_t>("id", 0));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{a.account.id, b.account.id, -1}));
  }
  EXPECT_EQ(a.Attr("raceWinConsecutive"), 1);
  // Of two real racers just the first wins; the second place starts a losing streak.
  EXPECT_EQ(b.Attr("raceLoseConsecutive"), 1);

  // The room stays the owner's while the owner is in it.
  EXPECT_EQ(Code(b.Finish(-2, 73000, 0)), "notAllowed");
  EXPECT_EQ(Code(b.Event("game.setOwner")), "notAllowed") << "the owner has not left";
  ASSERT_EQ(Code(a.c->Request("room.leave")), "ok");
  // The same call was refused two steps before; what changed is that the owner left.
  EXPECT_EQ(Code(b.Event("game.setOwner")), "ok");
  // Also the same report as the refused one. Finishes at 70, 71 and 72 s stand before it, so 73 s
  // is the fourth and last place.
  auto last = b.Finish(-2, 73000, 0);
  EXPECT_EQ(Data(last)->SafeGetValue<std::int32_t>("place", 0), 4);
}

TEST_F(RaceTest, AFinishTheServersClockCannotHaveSeenTakesNoPlace) {
  Player honest = NewPlayer(), cheat = NewPlayer();
  StartPair(honest, cheat);
  // At once: a finish in one millisecond with a hundred thousand coins, a
  // take-over and two bots finished a millisecond later.
  EXPECT_EQ(Code(cheat.Finish(0, 1, 100000)), "wrongValue");
  EXPECT_EQ(Code(cheat.Event("game.setOwner")), "notAllowed");
  EXPECT_EQ(Code(cheat.Finish(-1, 2, 0)), "notAllowed");
  EXPECT_EQ(Code(cheat.Finish(-2, 2, 0)), "notAllowed");
  // The honest winner's 28.5 s, reported as the clock shows them.
  now += 33;
  // 33 s on the clock less the 4 s countdown are 29 s, so 28.5 s agree with it.
  auto win = honest.Finish(0, 28500, 20);
  ASSERT_EQ(Code(win), "ok");
  EXPECT_EQ(Data(win)->SafeGetValue<std::int32_t>("place", 0), 1);
  // A claim made later still has to agree with the clock.
  now += 7;
  // By now 33 + 7 - 4 = 36 s have run. 20 s are too far below that and 35.5 s agree. The refused
  // claims leave the racer free to finish with a fitting time.
  EXPECT_EQ(Code(cheat.Finish(0, 20000, 100000)), "wrongValue");
  auto slower = cheat.Finish(0, 35500, 100000);
  ASSERT_EQ(Code(slower), "ok");
  EXPECT_EQ(Data(slower)->SafeGetValue<std::int32_t>("place", 0), 2);
  EXPECT_EQ(Data(slower)->SafeGetValue<std::int32_t>("points", 0), 62);
  EXPECT_EQ(honest.Attr("raceWinConsecutive"), 1);
  EXPECT_EQ(cheat.Attr("raceLoseConsecutive"), 1);
  auto board = Data(honest.c->Request("leaderboard.get", {{"boardID", "exp_7days"}, {"minPlace", 1}, {"limit", 100}}));
  // The winner reported 20 points against the other's 62 and still leads, so the place weighs more
  // than the coins here.
  auto top = (*board->SafeGetValue("list").AsList())[0].AsObject();
  EXPECT_EQ(top->SafeGetValue<std::int32_t>("id", 0), honest.account.id);
}

TEST_F(RaceTest, PlacesFollowTheAcceptedTimesNotTheOrderOfTheReports) {
  Player a = NewPlayer(), b = NewPlayer();
  StartPair(a, b);
  now += 34;
  // The owner's bot crossed the line after the player, but its report came
  // first; both times agree with the clock.
  auto bot = a.Finish(-1, 30900, 0);
  ASSERT_EQ(Code(bot), "ok");
  // The clock gives 34 - 4 = 30 s, and 30.9 s lie within the margin. This first place holds only
  // until a faster time is reported.
  EXPECT_EQ(Data(bot)->SafeGetValue<std::int32_t>("place", 0), 1);
  // 30.2 s are faster than the bot's 30.9 s, so this later report goes in front of it.
  auto own = b.Finish(0, 30200, 4);
  ASSERT_EQ(Code(own), "ok");
  EXPECT_EQ(Data(own)->SafeGetValue<std::int32_t>("place", 0), 1) << "the faster time ranks first";
  EXPECT_EQ(b.Attr("raceWinConsecutive"), 1);
  // Ranks after 30.2 s and 30.9 s. The bot, answered with place 1 before, has moved down to 2.
  auto later = a.Finish(0, 31500, 4);
  EXPECT_EQ(Data(later)->SafeGetValue<std::int32_t>("place", 0), 3);
}

TEST_F(RaceTest, RoomIdsStartFromADifferentValueAtEveryStart) {
  std::set<std::int32_t> first;
  for (int start = 0; start < 3; ++start) {
    // The three servers get the same settings and clock, so a difference between their first ids
    // must come from the start itself.
    GameServer own(RaceSettings(), [this] { return now.load(); }, log.Sink());
    own.Start();
    Player p = NewPlayer(&own);
    first.insert(StartAlone(p, &own));
  }
  // The set drops equal ids, so its size is 3 only when the three differ.
  EXPECT_EQ(first.size(), 3u) << "not a fixed seed's sequence";
}

TEST_F(RaceTest, ALeaverIsMarkedAndTheNextOwnerReportsTheirFinish) {
  Player a = NewPlayer(), b = NewPlayer();
  StartPair(a, b);
  EXPECT_EQ(Code(a.c->Request("room.leave")), "ok");
  auto left = b.Take("room.left");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(Data(left[0])->SafeGetValue<std::int32_t>("userID", 0), a.account.id);
  // 64 - 4 = 60 s have run, which fits the 60000 reported for the leaver.
  now += 64;
  EXPECT_EQ(Code(a.Finish(0, 60000, 1)), "wrongState") << "a leaver reports nothing";
  // Read before the driven finish, to compare with the value after it.
  const auto exp = a.Attr("exp");
  // A member may not be reported while still racing, as an earlier test shows. Once they have
  // left, the new owner may name them by their account id.
  auto driven = b.Finish(a.account.id, 60000, 3);
  ASSERT_EQ(Code(driven), "ok") << "ownership passed to the remaining member";
  EXPECT_EQ(Data(driven)->SafeGetValue<std::int32_t>("place", 0), 1);
  EXPECT_EQ(a.Attr("exp"), exp) << "a leaver's driven finish credits nothing";
  EXPECT_EQ(Code(b.Finish(a.account.id, 61000, 3)), "alreadyFinished");
}

TEST_F(RaceTest, AFullSlotChestWaitsForTheFullSlotOpen) {
  Player p = NewPlayer();
  Seed([&](AccountStore& s) {
    // Three chests fill the slots of a player without VIP, so the race's chest finds no free one.
    for (int i = 0; i < 3; ++i) s.AddChest(p.account.id, 2);
    // Pays for the full-slot open at the end of the test.
    s.SetAttribute(p.account.id, "hardMoney", 10);
  });
  // Full slots alone are not enough; there has to be a chest waiting beside them.
  EXPECT_EQ(Code(p.Run("chest.openTemp")), "wrongState");
  StartAlone(p);
  ASSERT_EQ(Code(p.Finish(0, 60000, 0)), "ok");
  std::vector<TrelkObjectPtr> chestForms;
  for (const auto& m : p.Take("game.finished"))
    if (Data(m)->ContainsKey("chestID")) chestForms.push_back(Data(m));
  ASSERT_EQ(chestForms.size(), 1u);
  EXPECT_TRUE(chestForms[0]->SafeGetValue<bool>("isTempChest", false));
  EXPECT_EQ(chestForms[0]->SafeGetValue<std::int32_t>("chestID", 0), 1) << "a first place's chest of level 1";
  EXPECT_EQ(Data(p.Run("chest.get"))->SafeGetValue("list").AsList()->size(), 3u) << "no fourth slot without VIP";
  // A wood chest's full-slot price: 15 minutes at 10 an hour, 3.
  EXPECT_EQ(Code(p.Run("chest.openTemp")), "ok");
  // The first open used up the waiting chest, so there is nothing left to open.
  EXPECT_EQ(Code(p.Run("chest.openTemp")), "wrongState");
}

TEST_F(RaceTest, VipTimeAddsItsBonusToTheRacesSoftCurrency) {
  // Each case on a fresh server of one seed, so every race rolls the same
  // amount and only the VIP time differs.
  auto raceMoney = [&](const std::string& what, std::int64_t vipFrom, std::int64_t vipDays) -> std::int64_t {
    GameServer own(RaceSettings(), [this] { return now.load(); }, log.Sink());
    own.Start();
    Player p = NewPlayer(&own);
    // vipFrom counts in seconds from this moment. StartAlone moves the clock another 5 s before
    // the race, which leaves the three cases on the same side of their VIP end.
    const std::int64_t at = now;
    Seed(
        [&](AccountStore& s) {
          s.SetAttribute(p.account.id, "vipTS", at + vipFrom);
          s.SetAttribute(p.account.id, "vipDays", vipDays);
        },
        &own);
    // Read after the seeding and before the race, so the difference is the race's money.
    const std::int64_t before = p.Attr("softMoney");
    StartAlone(p, &own);
    // The three bots are faster in each run and the player comes fourth, so the place cannot
    // change the amount between runs.
    for (std::int32_t bot = -1; bot >= -3; --bot) EXPECT_EQ(Code(p.Finish(bot, 50000, 0)), "ok") << what;
    EXPECT_EQ(Code(p.Finish(0, 60000, 0)), "ok") << what;
    EXPECT_TRUE(p.Take("user.level").empty()) << what << ": no level chest's money in the sum";
    return p.Attr("softMoney") - before;
  };
  // Runs first because the expected amounts below are worked out from it.
  const std::int64_t plain = raceMoney("no VIP", 0, 0);
  EXPECT_GE(plain, 40) << "Harbor's range";
  EXPECT_LE(plain, 80);
  struct Case {
    std::string what;
    std::int64_t vipFrom, vipDays, money;
  };
  // The bonus is 20 percent in whole numbers: a plain 47 gives 47 + 940 / 100 = 56. VIP lasts
  // vipDays days of 86400 s from vipTS, so one day begun 86401 s ago is over by a second, while
  // three days begun two days and a minute ago still have almost a day left.
  const std::vector<Case> cases = {
      {"VIP bought an hour ago", -3600, 1, plain + plain * 20 / 100},
      {"VIP that ended before the race", -86401, 1, plain},
      {"VIP of three days, on its third", -2 * 86400 - 60, 3, plain + plain * 20 / 100},
  };
  for (const auto& c : cases) EXPECT_EQ(raceMoney(c.what, c.vipFrom, c.vipDays), c.money) << c.what;
}

TEST_F(RaceTest, ThreeLossesInARowBringOneConsolation) {
  Player p = NewPlayer();
  for (int race = 1; race <= 3; ++race) {
    StartAlone(p);
    // The bot is reported faster, which makes the player second and the race a loss.
    ASSERT_EQ(Code(p.Finish(-1, 50000, 0)), "ok");
    ASSERT_EQ(Code(p.Finish(0, 60000, 0)), "ok");
    // Starts from -1, so a race without a chest form fails the comparison below.
    std::int32_t streak = -1;
    for (const auto& m : p.Take("game.finished"))
      if (Data(m)->ContainsKey("chestID")) streak = Data(m)->SafeGetValue<std::int32_t>("raceLoseConsecutive", -1);
    EXPECT_EQ(streak, race);
    ASSERT_EQ(Code(p.c->Request("room.leave")), "ok");
    // The tries after the first and second loss are refused and must not reset the streak, or the
    // third would fail too.
    EXPECT_EQ(Code(p.Run("chest.openLose")), race < 3 ? "wrongState" : "ok") << "after loss " << race;
  }
  EXPECT_EQ(Code(p.Run("chest.openLose")), "wrongState") << "one consolation";
}

TEST_F(RaceTest, EnoughPlayersOfOneTrackFormARoomWithoutWaiting) {
  ServerSettings settings = RaceSettings();
  settings.matchPlayers = 2;
  // The clock does not move in this test, so the wait cannot run out and a room can only come from
  // the number of players.
  settings.matchWaitSeconds = 300;
  GameServer own(settings, [this] { return now.load(); }, log.Sink());
  own.Start();
  Player a = NewPlayer(&own), b = NewPlayer(&own), c = NewPlayer(&own);
  ASSERT_EQ(a.Queue(1), "ok");
  Tick(&own);
  EXPECT_TRUE(a.Take("matchmaking.start").empty()) << "one player waits for another";
  ASSERT_EQ(b.Queue(1), "ok");
  Tick(&own);
  auto sa = a.Take("matchmaking.start");
  auto sb = b.Take("matchmaking.start");
  ASSERT_EQ(sa.size(), 1u);
  ASSERT_EQ(sb.size(), 1u);
  EXPECT_EQ(Data(sa[0])->SafeGetValue<std::int32_t>("roomID", 0), Data(sb[0])->SafeGetValue<std::int32_t>("roomID", 0));
  int real = 0;
  for (const auto& u : *Data(sa[0])->SafeGetValue("users").AsList())
    real += u.AsObject()->SafeGetValue<bool>("isBot", true) ? 0 : 1;
  EXPECT_EQ(real, 2) << "bots take the other two places";
  // Two places of the first room went to bots, and a late searcher is not put into them.
  ASSERT_EQ(c.Queue(1), "ok");
  Tick(&own);
  EXPECT_TRUE(c.Take("matchmaking.start").empty()) << "the next player waits for a partner of its own";
}

TEST_F(RaceTest, ARoomDiesWhenAbandonedDuringTheSearchOrPastItsTimeOuts) {
  // A member who goes before joining kills the room for the others.
  {
    Player a = NewPlayer(), b = NewPlayer();
    ASSERT_EQ(a.Queue(), "ok");
    ASSERT_EQ(b.Queue(), "ok");
    now += 5;
    Tick();
    a.Take("matchmaking.start");
    ASSERT_EQ(b.Take("matchmaking.start").size(), 1u);
    // Read before the connection goes, because the loop below waits for the count to fall under
    // it.
    const int open = server.OpenConnections();
    // Destroying the client closes its socket without a room.leave, much as a lost connection
    // would.
    b.c.reset();
    // The server drops the session on its own thread; wait until it has.
    while (server.OpenConnections() >= open) std::this_thread::yield();
    EXPECT_EQ(a.Take("room.dead").size(), 1u);
    EXPECT_EQ(a.Queue(), "ok") << "free to search again";
    // Ends this search, so it cannot take part in the matches of the blocks below.
    EXPECT_EQ(Code(a.c->Request("matchmaking.remove")), "ok");
  }
  // Nobody joins within the time-out.
  {
    Player a = NewPlayer();
    ASSERT_EQ(a.Queue(), "ok");
    now += 5;
    Tick();
    a.Take("matchmaking.start");
    // One second short of roomJoinSeconds; the next second reaches the limit and the room dies.
    now += 29;
    Tick();
    EXPECT_TRUE(a.Take("room.dead").empty());
    now += 1;
    Tick();
    EXPECT_EQ(a.Take("room.dead").size(), 1u);
  }
  // A race that never ends.
  {
    Player a = NewPlayer();
    StartAlone(a);
    // The same edge for raceSeconds: the room stands at 899 s and dies at 900 s.
    now += 899;
    Tick();
    EXPECT_TRUE(a.Take("room.dead").empty());
    now += 1;
    Tick();
    EXPECT_EQ(a.Take("room.dead").size(), 1u);
    EXPECT_EQ(Code(a.Finish(0, 60000, 0)), "wrongState") << "the dead room takes no finish";
  }
  // A finished racer still on the results is not told the room died.
  {
    Player a = NewPlayer();
    StartAlone(a);
    ASSERT_EQ(Code(a.Finish(0, 60000, 0)), "ok");
    // The same time-out as above, but the only real member has a result, so the room goes without
    // a word to them.
    now += 900;
    Tick();
    EXPECT_TRUE(a.Take("room.dead").empty());
    EXPECT_EQ(a.Queue(), "ok") << "the room is gone all the same";
  }
}

TEST_F(RaceTest, ASearchIsRefusedWithTheCodesTheClientBranchesOn) {
  Player p = NewPlayer();
  // Needed just for its car, which the player must not be able to race.
  Player other = NewPlayer();
  struct Case {
    std::string what;
    TrelkObject body;
    std::string code;
  };
  // Each row changes one field of a valid search, so the code can come only from that field.
  // wrongValue is for a value outside its limits, wrongState for a car or track this player cannot
  // use, existing or not, and badRequest for a missing field.
  const std::vector<Case> cases = {
      {"another type", {{"typeID", "duel"}, {"carID", p.car}, {"trackID", 1}, {"maxTime", 1}}, "wrongValue"},
      {"maxTime 0", {{"typeID", "race"}, {"carID", p.car}, {"trackID", 1}, {"maxTime", 0}}, "wrongValue"},
      {"maxTime 4", {{"typeID", "race"}, {"carID", p.car}, {"trackID", 1}, {"maxTime", 4}}, "wrongValue"},
      {"another player's car", {{"typeID", "race"}, {"carID", other.car}, {"trackID", 1}, {"maxTime", 1}}, "wrongState"},
      {"a table car id", {{"typeID", "race"}, {"carID", 11}, {"trackID", 1}, {"maxTime", 1}}, "wrongState"},
      {"a track above the level", {{"typeID", "race"}, {"carID", p.car}, {"trackID", 2}, {"maxTime", 1}}, "wrongState"},
      {"no such track", {{"typeID", "race"}, {"carID", p.car}, {"trackID", 99}, {"maxTime", 1}}, "wrongState"},
      {"no car", {{"typeID", "race"}, {"trackID", 1}, {"maxTime", 1}}, "badRequest"},
  };
  for (const auto& k : cases) EXPECT_EQ(Code(p.c->Request("matchmaking.add", k.body)), k.code) << k.what;

  // The end time lies 60 s ahead. Each later Seed takes back the state before it, so one reason
  // for a refusal is in force at a time.
  Seed([&](AccountStore& s) { s.SetPart(p.car, 1, 1, now + 60); });
  EXPECT_EQ(p.Queue(), "installInProgress");
  Seed([&](AccountStore& s) {
    s.SetPart(p.car, 1, 0, 0);
    s.SetCarUpgrade(p.car, now + 60);
  });
  EXPECT_EQ(p.Queue(), "upgradeInProgress");
  Seed([&](AccountStore& s) {
    s.SetCarUpgrade(p.car, 0);
    // energyTS is set along with it, so that no time has passed since the energy was last counted.
    s.SetAttribute(p.account.id, "energy", 0);
    s.SetAttribute(p.account.id, "energyTS", now.load());
  });
  // The energy is taken at the join, but a search without it is refused already.
  EXPECT_EQ(p.Queue(), "notEnoughKeys");
  EXPECT_EQ(Code(p.Run("energy.restoreAds")), "ok");
  EXPECT_EQ(p.Queue(), "ok") << "the ad's point arrives first";
  EXPECT_EQ(p.Queue(), "wrongState") << "one search at a time";
  EXPECT_EQ(Code(p.c->Request("matchmaking.remove")), "ok");
  EXPECT_EQ(Code(p.c->Request("matchmaking.remove")), "ok") << "also when not queued";
  // Far beyond the 5 s wait, so a search still in the queue would form its room at this Tick.
  now += 60;
  Tick();
  EXPECT_TRUE(p.Take("matchmaking.start").empty()) << "a removed search forms no room";
  EXPECT_EQ(Code(p.Event("game.ready")), "wrongState") << "no room";
}

TEST_F(RaceTest, ALoginElsewhereEndsTheSearchWithRoomLogout) {
  Player p = NewPlayer();
  ASSERT_EQ(p.Queue(), "ok");
  auto second = Connect();
  ASSERT_EQ(Code(Login(*second, p.account)), "ok");
  // Read gives null when the server closes the connection, so the loop collects what was still
  // sent on it, in order. The search must end before the session does.
  std::vector<std::string> types;
  while (auto m = p.c->Read()) types.push_back(m->SafeGetValue<std::string>("t", ""));
  EXPECT_EQ(types, (std::vector<std::string>{"room.logout", "user.logout"}));
  now += 60;
  server.WithLogic([](GameLogic& logic) { return logic.Tick(); });
  // A round trip on the new connection, which brings a push for it into others.
  second->Request("badge.get");
  for (const auto& m : second->others)
    EXPECT_NE(m->SafeGetValue<std::string>("t", ""), "matchmaking.start") << "the search ended with the session";
}

TEST_F(RaceTest, ALeaderboardRollsOverAtItsEnd) {
  Player p = NewPlayer();
  StartAlone(p);
  ASSERT_EQ(Code(p.Finish(0, 60000, 40)), "ok");
  // The run before is asked for with getPrev and without a limit, the current one with a limit and
  // without getPrev.
  auto get = [&](bool prev) {
    TrelkObject body{{"boardID", "exp_7days"}, {"minPlace", 1}};
    if (!prev) body.Set("limit", 100);
    body.Set("getSelf", true);
    if (prev) body.Set("getPrev", true);
    return Data(p.c->Request("leaderboard.get", body));
  };
  auto before = get(false);
  const auto endTS = AsInt((*before)["endTS"]);
  const auto period = AsInt((*before)["period"]);
  EXPECT_GT(endTS, now.load());
  EXPECT_EQ(before->SafeGetValue("list").AsList()->size(), 1u);
  // info is a text that holds the player's data in serialized form, so the key is looked for with
  // its quotes.
  EXPECT_NE(before->SafeGetValue("list").AsList()->at(0).AsObject()->SafeGetValue<std::string>("info", "").find(
                "\"name\""),
            std::string::npos);
  // The clock jumps past the end and no Tick follows, so the read itself has to start the next
  // run.
  now = endTS + 60;
  auto current = get(false);
  EXPECT_GT(AsInt((*current)["endTS"]), now.load()) << "a board read after its end reports the next run";
  EXPECT_EQ(AsInt((*current)["period"]), period + 1);
  EXPECT_TRUE(current->SafeGetValue("list").AsList()->empty());
  // Place 0 means not on the board. The fallback is -1, so a missing place would not pass for it.
  EXPECT_EQ(current->SafeGetValue("self").AsObject()->SafeGetValue<std::int32_t>("place", -1), 0);
  auto prev = get(true);
  EXPECT_EQ(AsInt((*prev)["period"]), period);
  EXPECT_EQ(AsInt((*prev)["endTS"]), endTS);
  // The finished run keeps its places after the new one has begun empty.
  EXPECT_EQ(prev->SafeGetValue("self").AsObject()->SafeGetValue<std::int32_t>("place", 0), 1);
  EXPECT_EQ(Code(p.c->Request("leaderboard.get", {{"boardID", "exp_1day"}})), "wrongBoard");
  // Places count from 1, so a list cannot begin at 0.
  EXPECT_EQ(Code(p.c->Request("leaderboard.get", {{"boardID", "exp_7days"}, {"minPlace", 0}})), "wrongValue");
  auto place = p.c->Request("leaderboard.place", {{"boardID", "exp_7days"}, {"getPrev", true}});
  EXPECT_EQ(Data(place)->SafeGetValue<std::int32_t>("place", 0), 1);
}

}  // namespace
}  // namespace game_server::testing
