/*
 * Groups searching players into four-place rooms and takes each room through its race to the
 * rewards. A search enters queue_; FormRooms moves waiting players into rooms_ and notes each
 * one's room in roomOf_; they then join, report ready and report finishes, while ExpireRooms
 * removes rooms that take too long. Handlers answer with a code and put messages for players in
 * the request's pushes. An entry in roomOf_ must name a room in rooms_, because the handlers look
 * it up without a check. A place with account 0 is a bot.
 */
#include "room_handlers.h"

#include <algorithm>
#include <cmath>

#include "credentials.h"
#include "request_fields.h"

namespace game_server {

using server_client::TrelkList;
using server_client::TrelkObjectPtr;

namespace {

// Every client starts its race a countdown after the server's start (all
// members ready), and times its finish from its own start.
constexpr std::int64_t kRaceCountdownMs = 4000;
// How far a reported finish may lie from the server's own clock: latency,
// the clients' ready handshake and the clock's whole seconds.
constexpr std::int64_t kFinishToleranceMs = 3000;
// A realtime room's name in test mode.
constexpr std::string_view kTestRoomPrefix = "dev_";

}  // namespace

RoomHandlers::RoomHandlers(const ServerSettings& settings, const DesignTables& tables, Database& db,
                           AccountStore& store, const GameVariables& vars, Economy& economy,
                           LeaderboardHandlers& leaderboards, const LogSink& log)
    : settings_(settings),
      tables_(tables),
      db_(db),
      store_(store),
      vars_(vars),
      economy_(economy),
      leaderboards_(leaderboards),
      log_(log) {
  // Room ids name realtime rooms: counted up within a run, from a start no
  // one can guess (not from the seed of the reward rolls).
  const auto start = RandomBytes(4);
  // Packs the four bytes into one number and keeps it below 2^30, so the first id lies between
  // 1000 and 1073742823. That leaves more than a billion ids to count up through before a 32-bit
  // int runs out.
  std::uint32_t r = 0;
  for (std::uint8_t b : start) r = (r << 8) | b;
  nextRoomId_ = 1000 + static_cast<std::int32_t>(r % (1u << 30));
}

// The "game." actions are not registered here: they arrive inside "room.event", and RoomEvent
// picks their method.
void RoomHandlers::Register(Dispatch& d) {
  d.Add("matchmaking.add", this, &RoomHandlers::MatchmakingAdd);
  d.Add("matchmaking.remove", this, &RoomHandlers::MatchmakingRemove);
  d.Add("room.join", this, &RoomHandlers::RoomJoin);
  d.Add("room.leave", this, &RoomHandlers::RoomLeave);
  d.Add("room.broadcast", this, &RoomHandlers::RoomBroadcast);
  d.Add("room.event", this, &RoomHandlers::RoomEvent);
}

// A player already placed in a room counts as searching too, not just one in the queue.
bool RoomHandlers::Searching(std::int64_t account) const {
  return roomOf_.count(account) ||
         std::any_of(queue_.begin(), queue_.end(), [&](const QueueEntry& q) { return q.account == account; });
}

void RoomHandlers::LeaveQueue(std::int64_t account) {
  std::erase_if(queue_, [&](const QueueEntry& q) { return q.account == account; });
}

// Tells the members still present that the room is dead, then removes it. An unknown id does
// nothing, so a caller need not check first.
void RoomHandlers::KillRoom(std::int32_t id, std::vector<Push>& pushes) {
  auto it = rooms_.find(id);
  if (it == rooms_.end()) return;
  for (const auto& p : it->second.places) {
    if (p.account == 0) continue;
    if (!p.left) pushes.push_back({p.account, "room.dead", std::make_shared<TrelkObject>()});
    // Someone who left this room may already be in another. If a place in room 1000 belongs to a
    // player now in room 1001, the entry for 1001 must stay.
    if (auto r = roomOf_.find(p.account); r != roomOf_.end() && r->second == id) roomOf_.erase(r);
  }
  rooms_.erase(it);
}

// Marks the place as left rather than removing it, so place numbers stay fixed and the owner can
// still report a finish for it. The room then ends silently if nobody remains, is killed if it had
// not fully formed, or goes on with the others told and, if needed, a new owner.
void RoomHandlers::LeaveRoom(std::int64_t account, std::vector<Push>& pushes) {
  auto of = roomOf_.find(account);
  if (of == roomOf_.end()) return;
  const std::int32_t id = of->second;
  roomOf_.erase(of);
  Room& room = rooms_.at(id);
  // Judged on those who remain, since the leaver's own place is marked as left before it is
  // tested.
  bool allJoined = true;
  for (auto& p : room.places) {
    if (p.account == account) p.left = true;
    if (p.account != 0 && !p.left && !p.joined) allJoined = false;
  }
  const auto remaining = std::count_if(room.places.begin(), room.places.end(),
                                       [](const Place& p) { return p.account != 0 && !p.left; });
  if (remaining == 0) {
    rooms_.erase(id);
    return;
  }
  // A room abandoned before it formed cannot race.
  const bool leaverHadJoined = std::any_of(room.places.begin(), room.places.end(),
                                           [&](const Place& p) { return p.account == account && p.joined; });
  // With A and B both joined but not started, A may leave and the room lives on for B. If either
  // of them had not joined yet, the room is killed and B gets "room.dead".
  if (!room.started && (!allJoined || !leaverHadJoined)) {
    KillRoom(id, pushes);
    return;
  }
  for (const auto& p : room.places)
    if (p.account != 0 && !p.left && p.joined)
      pushes.push_back({p.account, "room.left",
                        Map(TrelkObject{{"userID", static_cast<std::int32_t>(account)}})});
  if (room.owner == account) {
    // Stays 0 when every remaining member is gone from the race; GameSetOwner then lets a joined
    // member claim the room.
    room.owner = 0;
    for (const auto& p : room.places)
      if (p.account != 0 && !p.Gone()) {
        room.owner = p.account;
        break;
      }
  }
}

// Describes one place for the clients. FormRooms asks for the plain form and RoomJoin for the join
// form, which adds "isOwner".
TrelkObjectPtr RoomHandlers::MemberMap(const Room& room, const Place& place, bool joinForm) {
  TrelkObject m;
  if (place.account == 0) {
    m = TrelkObject{{"id", 0}, {"isBot", true}, {"name", ""}};
  } else {
    const std::int64_t a = place.account;
    // Stays 0 when the car or the row for its grade is not found; otherwise it is the sum of the
    // three visual numbers.
    std::int32_t rating = 0;
    if (auto car = store_.Car(a, place.carID))
      if (const CarGradeRow* g = tables_.CarGrade(car->itemID, car->grade))
        rating = g->visualAccel + g->visualSpeed + g->visualHandling;
    auto text = [&](const char* key) {
      TrelkValue v = store_.Attribute(a, key);
      // An attribute that is not a string is sent as an empty one, so the field is present either
      // way.
      return v.AsString() ? *v.AsString() : std::string();
    };
    m = TrelkObject{{"name", store_.FindById(a)->name},
                    {"id", static_cast<std::int32_t>(a)},
                    {"ts", static_cast<std::int32_t>(place.queuedTs)},
                    {"exp", static_cast<std::int32_t>(store_.IntAttribute(a, "exp"))},
                    {"trackID", room.trackID},
                    {"facebook", text("facebook")},
                    {"avatarURL", text("avatarURL")},
                    {"avatarID", static_cast<std::int32_t>(store_.IntAttribute(a, "avatarID"))},
                    {"rating", rating},
                    {"isBot", false},
                    {"hasLeft", place.left},
                    {"level", static_cast<std::int32_t>(store_.IntAttribute(a, "level"))}};
  }
  // The test against 0 matters when the room has no owner: a bot's account is 0 as well and would
  // otherwise match.
  if (joinForm) m.Set("isOwner", place.account != 0 && place.account == room.owner);
  return Map(std::move(m));
}

// Ids are collected first and rooms removed afterwards, because erasing from rooms_ would break
// the walk over it.
void RoomHandlers::ExpireRooms(std::int64_t now, std::vector<Push>& pushes) {
  // Rooms past their time-outs are dead.
  std::vector<std::int32_t> dead, done;
  for (const auto& [id, room] : rooms_) {
    const bool allJoined = std::all_of(room.places.begin(), room.places.end(),
                                       [](const Place& p) { return p.account == 0 || p.left || p.joined; });
    const bool allFinished = std::all_of(room.places.begin(), room.places.end(),
                                         [](const Place& p) { return p.account == 0 || p.left || p.finished; });
    // Three limits apply: members missing too long after creation, a race running too long after
    // its start, and a joined room that never starts. With 30 s to join and 300 s to race, a room
    // created at 1000 whose members all joined but never got ready ends at 1330.
    const bool late = (!allJoined && now - room.createdTs >= settings_.roomJoinSeconds) ||
                      (room.started && now - room.startedTs >= settings_.raceSeconds) ||
                      (!room.started && now - room.createdTs >= settings_.roomJoinSeconds + settings_.raceSeconds);
    // Racers who all finished are only looking at their results: the room
    // goes quietly.
    if (late) (room.started && allFinished ? done : dead).push_back(id);
  }
  for (std::int32_t id : dead) KillRoom(id, pushes);
  for (std::int32_t id : done) {
    // As in KillRoom, an entry that already names another room is kept.
    for (const auto& p : rooms_.at(id).places)
      if (auto r = roomOf_.find(p.account); p.account != 0 && r != roomOf_.end() && r->second == id) roomOf_.erase(r);
    rooms_.erase(id);
  }
}

void RoomHandlers::FormRooms(std::int64_t now, std::vector<Push>& pushes) {
  // The search ends in bounded time: a track's players race together once
  // enough are waiting (four by default) or the first one's wait is over,
  // bots taking the rest.
  const std::size_t enough = static_cast<std::size_t>(std::clamp(settings_.matchPlayers, 1, 4));
  // The entries are copies, so LeaveQueue can change queue_ while rooms are being formed. Each
  // track's list keeps the order in which its players queued.
  std::map<std::int32_t, std::vector<QueueEntry>> byTrack;
  for (const auto& q : queue_) byTrack[q.trackID].push_back(q);
  try {
    for (auto& [track, entries] : byTrack) {
      while (!entries.empty()) {
        // One entry whose time is up is enough to form the room. With a wait of 5 s, a player
        // queued at 100 with maxTime 2 is due at 110; with a wait of 0, everyone is due at once.
        const bool waited = std::any_of(entries.begin(), entries.end(), [&](const QueueEntry& q) {
          return now - q.since >= q.maxTime * settings_.matchWaitSeconds;
        });
        // Those left over stay in queue_ for a later call.
        if (entries.size() < enough && !waited) break;
        // A room takes up to four even when fewer are enough. With matchPlayers at 2 and five
        // waiting, the first room gets four and the fifth goes on waiting.
        const std::size_t n = std::min<std::size_t>(4, entries.size());
        Room room;
        room.id = nextRoomId_++;
        room.trackID = track;
        room.createdTs = now;
        room.realCount = static_cast<int>(n);
        // Players fill the first places and bots the rest. GameFinish relies on this order to turn
        // a bot's number into a place.
        for (std::size_t i = 0; i < 4; ++i) {
          Place p;
          if (i < n) {
            p.account = entries[i].account;
            p.carID = entries[i].carID;
            p.queuedTs = entries[i].since;
            // Each member gets a ticket of their own, handed out in the reply to "room.join" and
            // matched again in AdmitToRealtimeRoom.
            p.ticket = RandomHex(16);
            // Leaving the queue and entering roomOf_ go together, so an account is never both
            // waiting and placed.
            LeaveQueue(p.account);
            roomOf_[p.account] = room.id;
          }
          room.places.push_back(p);
        }
        // The longest-waiting player of the group owns the room. The first place is never a bot,
        // as the loop runs only while entries remain.
        room.owner = room.places[0].account;
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n));
        auto users = std::make_shared<TrelkList>();
        {
          Transaction tx(db_);
          for (const auto& p : room.places) users->push_back(MemberMap(room, p, false));
          tx.Commit();
        }
        for (const auto& p : room.places)
          if (p.account != 0)
            pushes.push_back({p.account, "matchmaking.start", Map(TrelkObject{{"roomID", room.id}, {"users", users}})});
        // Moved in last, because the messages above still read the room's places.
        rooms_[room.id] = std::move(room);
      }
    }
  } catch (const std::exception& e) {
    log_(std::string("[game_server] matchmaking failed: ") + e.what());
  }
}

// ---- matchmaking ----

std::string RoomHandlers::MatchmakingAdd(Request& r) {
  Fields f{r.in};
  const std::string* type = f.Text("typeID");
  const auto carID = f.Int("carID");
  const auto trackID = f.Int("trackID");
  const auto maxTime = f.Int("maxTime");
  // The fields are all read before this one check; past it, the pointer and the optionals below
  // are known to hold values.
  if (f.bad) return kBadRequest;
  // maxTime multiplies the wait in FormRooms, so this range also bounds how long a search can
  // last.
  if (*type != "race" || *maxTime < 1 || *maxTime > 3) return "wrongValue";
  const std::int64_t a = r.state.account;
  auto car = store_.Car(a, *carID);
  // The car is looked up under the sender's own account, so a car id that account does not have is
  // refused.
  if (!car) return "wrongState";
  for (const auto& p : car->parts)
    if (p.state == 1) return "installInProgress";
  if (car->upgradeEndTs != 0) return "upgradeInProgress";
  const TrackRow* track = tables_.Track(*trackID);
  const auto level = static_cast<std::int32_t>(store_.IntAttribute(a, "level"));
  if (!track || level < track->minPlayerLevel || level > track->maxPlayerLevel) return "wrongState";
  // The same test as Searching: one search or one room per account.
  if (roomOf_.count(a) || std::any_of(queue_.begin(), queue_.end(), [&](const QueueEntry& q) { return q.account == a; }))
    return "wrongState";
  // Only checked here. RoomJoin spends the energy and can still refuse if it has run out by then.
  if (store_.IntAttribute(a, "energy") < 1) return "notEnoughKeys";
  queue_.push_back({a, *carID, *trackID, *maxTime, r.now});
  return "ok";
}

std::string RoomHandlers::MatchmakingRemove(Request& r) {
  // Covers both stages, since a room may have formed just before the player cancelled. With
  // nothing to leave, both calls do nothing and the answer is still "ok".
  LeaveQueue(r.state.account);
  LeaveRoom(r.state.account, r.fx.pushes);
  return "ok";
}

// ---- rooms ----

std::string RoomHandlers::RoomJoin(Request& r) {
  Fields f{r.in};
  const std::string* type = f.Text("typeID");
  const auto roomID = f.Int("roomID");
  if (f.bad) return kBadRequest;
  if (*type != "race") return "wrongValue";
  auto of = roomOf_.find(r.state.account);
  // Only the room that FormRooms chose for this player can be joined, whatever id the request
  // names.
  if (of == roomOf_.end() || of->second != *roomID) return "wrongState";
  Room& room = rooms_.at(*roomID);
  Place* me = nullptr;
  for (auto& p : room.places)
    if (p.account == r.state.account) me = &p;
  // A repeated join gets the same data and ticket again under another code, and costs no second
  // energy point.
  const bool again = me->joined;
  // The race's energy point is taken here, so a cancelled search costs
  // nothing.
  if (!again && !economy_.SpendEnergy(r.state.account, r.now)) return "notEnoughKeys";
  auto users = std::make_shared<TrelkList>();
  for (const auto& p : room.places) users->push_back(MemberMap(room, p, true));
  r.out.Set("state", "joined");
  r.out.Set("roomID", room.id);
  r.out.Set("users", users);
  // The member's own admission to the race's realtime room.
  r.out.Set("roomTicket", me->ticket);
  // Set after the calls that can throw. A request that fails part-way rolls its energy back, and
  // the place then still counts as not joined.
  me->joined = true;
  return again ? "alreadyInRoom" : "ok";
}

std::string RoomHandlers::RoomLeave(Request& r) {
  LeaveQueue(r.state.account);
  LeaveRoom(r.state.account, r.fx.pushes);
  return "ok";
}

std::string RoomHandlers::RoomBroadcast(Request& r) {
  Fields f{r.in};
  const std::string* msg = f.Text("msg");
  if (f.bad) return kBadRequest;
  if (!roomOf_.count(r.state.account)) return "wrongState";
  // Counted in bytes: 4096 pass, 4097 do not.
  if (msg->size() > 4096) return "wrongValue";
  r.out.Set("msg", *msg);
  return "ok";
}

std::string RoomHandlers::RoomEvent(Request& r) {
  const std::string* action = r.in["actionID"].AsString();
  if (!action) return kBadRequest;
  // Set before the action is judged, so refusals carry the action's name as well.
  r.out.Set("actionID", *action);
  auto of = roomOf_.find(r.state.account);
  const Room* room = of == roomOf_.end() ? nullptr : &rooms_.at(of->second);
  // Being placed in a room is not enough; the player must have joined it. The three action methods
  // depend on this check, as they look up the sender's room without testing that it exists.
  const bool joined = room && std::any_of(room->places.begin(), room->places.end(), [&](const Place& p) {
                        return p.account == r.state.account && p.joined;
                      });
  if (*action == "game.ready") return joined ? GameReady(r) : "wrongState";
  if (*action == "game.finish") return joined ? GameFinish(r) : "wrongState";
  if (*action == "game.setOwner") return joined ? GameSetOwner(r) : "wrongState";
  return "unknownAction";
}

// The race starts when every player still in the room has joined and reported ready; bots and
// leavers are not waited for. A repeated report after the start changes nothing.
std::string RoomHandlers::GameReady(Request& r) {
  Room& room = rooms_.at(roomOf_.at(r.state.account));
  for (auto& p : room.places)
    if (p.account == r.state.account) p.ready = true;
  const bool all = std::all_of(room.places.begin(), room.places.end(),
                               [](const Place& p) { return p.account == 0 || p.left || (p.joined && p.ready); });
  if (all && !room.started) {
    room.started = true;
    // The moment from which TimeAgrees measures finishes and ExpireRooms the length of the race.
    room.startedTs = r.now;
    for (const auto& p : room.places)
      if (p.account != 0 && !p.left) r.fx.pushes.push_back({p.account, "game.start", std::make_shared<TrelkObject>()});
  }
  return "ok";
}

// A member asks for ownership for themselves; it cannot be given to someone else. A room whose
// owner is 0 passes the loop below, since no player's place matches it.
std::string RoomHandlers::GameSetOwner(Request& r) {
  Room& room = rooms_.at(roomOf_.at(r.state.account));
  if (room.owner == r.state.account) return "ok";
  // Ownership passes only from an owner who has gone, here or from the
  // realtime room (the hub tells, it is in this process).
  for (const auto& p : room.places)
    if (p.account != 0 && p.account == room.owner && !p.Gone()) return "notAllowed";
  room.owner = r.state.account;
  return "ok";
}

// Finds a room by its realtime name: "1234" and "dev_1234" both lead to room 1234. Anything but
// digits after the optional prefix gives nullptr.
RoomHandlers::Room* RoomHandlers::RoomNamed(const std::string& realtimeName) {
  std::string_view digits = realtimeName;
  if (digits.starts_with(kTestRoomPrefix)) digits.remove_prefix(kTestRoomPrefix.size());
  // At most ten digits, so the conversion to 64 bits cannot overflow.
  if (digits.empty() || digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return nullptr;
  const std::int64_t id = std::stoll(std::string(digits));
  auto it = rooms_.find(static_cast<std::int32_t>(std::clamp<std::int64_t>(id, 0, INT32_MAX)));
  // The second comparison catches clamped ids: 9999999999 is looked up as 2147483647 but must not
  // be taken for that room.
  return it == rooms_.end() || it->second.id != id ? nullptr : &it->second;
}

// The ticket alone decides who is entering: the account, name and owner flag come from the place
// it belongs to. An unknown room, an empty ticket or one that matches no place gives no admission.
std::optional<RoomHandlers::RealtimeAdmission> RoomHandlers::AdmitToRealtimeRoom(const std::string& name,
                                                                                const std::string& ticket) {
  Room* room = RoomNamed(name);
  if (!room || ticket.empty()) return std::nullopt;
  for (const auto& p : room->places) {
    if (p.account == 0 || !SameSecret(p.ticket, ticket)) continue;
    // Answered "room.join" and still racing; a member gone from the
    // realtime room does not come back as another member.
    if (!p.joined || p.Gone()) return std::nullopt;
    Transaction tx(db_);
    RealtimeAdmission admitted{p.account, store_.FindById(p.account)->name, p.account == room->owner};
    tx.Commit();
    return admitted;
  }
  return std::nullopt;
}

// Sets only realtimeGone, so the player keeps the place and still gets the room's messages.
// Nothing here clears the flag again.
void RoomHandlers::LeftRealtimeRoom(const std::string& name, std::int64_t account) {
  if (Room* room = RoomNamed(name))
    for (auto& p : room->places)
      if (p.account == account && account != 0) p.realtimeGone = true;
}

// For a race started at 100 and a report at 165, 65000 ms less the 4000 ms countdown gives 61000,
// so times from 58000 to 64000 are accepted.
bool RoomHandlers::TimeAgrees(const Room& room, std::int32_t timeMs, std::int64_t now) const {
  const std::int64_t raced = (now - room.startedTs) * 1000 - kRaceCountdownMs;
  return std::abs(static_cast<std::int64_t>(timeMs) - raced) <= kFinishToleranceMs;
}

// Takes a finish for the sender or, from the owner, for a bot or a gone racer. The checks come
// first, then the place is worked out, the sender's reward credited, the room updated and the
// members told.
std::string RoomHandlers::GameFinish(Request& r) {
  Fields f{r.in};
  const auto target = f.Int("targetID");
  const auto time = f.Int("time");
  const auto rawPoints = f.Int("points");
  if (f.bad) return kBadRequest;
  Room& room = rooms_.at(roomOf_.at(r.state.account));
  if (!room.started) return "wrongState";
  const std::int64_t self = r.state.account;
  // Who the report is about: the sender, a bot place, or a racer who left
  // and is driven by the owner now.
  Place* racer = nullptr;
  std::int64_t racerId = 0;
  if (*target == 0 || *target == self) {
    for (auto& p : room.places)
      if (p.account == self) racer = &p;
    racerId = self;
  } else {
    // Only the owner reports for others, so each bot and each gone racer has a single reporter at
    // a time.
    if (room.owner != self) return "notAllowed";
    if (*target < 0) {
      const int bots = 4 - room.realCount;
      if (*target < -bots) return "wrongValue";
      // Bots are numbered from -1 down and sit after the players. With two players, -1 is index 2,
      // -2 is index 3, and -3 was refused above.
      racer = &room.places[static_cast<std::size_t>(room.realCount - 1 - *target)];
    } else {
      for (auto& p : room.places)
        if (p.account == *target) racer = &p;
      if (!racer) return "wrongValue";
      // A racer still in the race reports their own finish; the owner cannot do it for them.
      if (!racer->Gone()) return "notAllowed";
    }
    racerId = *target;
  }
  // The first accepted report stands. A repeat gets the stored result back and credits nothing
  // twice.
  if (racer->finished) {
    r.out.Set("place", racer->place);
    r.out.Set("points", racer->points);
    r.out.Set("time", racer->time);
    return "alreadyFinished";
  }
  if (*time <= 0 || *time > settings_.maxRaceTimeMs) return "wrongValue";
  // A race of several players runs on the realtime hub's clock, which is
  // this server's, so its times can be checked. A race against bots alone
  // runs offline on the client's own clock, which nothing here can see.
  if (room.realCount > 1 && !TimeAgrees(room, *time, r.now)) {
    log_("[game_server] a finish of " + std::to_string(*time) + " ms refused: the race has run " +
         std::to_string((r.now - room.startedTs) * 1000 - kRaceCountdownMs) + " ms");
    return "wrongValue";
  }
  // No more than the track's coins, and never above the game's own cap.
  const std::int32_t points =
      std::clamp(*rawPoints, 0, std::min(vars_.collectedExpLimit, tables_.MaxCoins(room.trackID).value_or(INT32_MAX)));
  // The accepted times make the places; of two equal times the earlier
  // report goes first.
  std::int32_t place = 1;
  // With finishes of 60000 and 62000 already in, a new 62000 counts both and takes place 3.
  for (const auto& p : room.places)
    if (p.finished && p.time <= *time) ++place;
  // A finish reported for a bot or a gone racer earns no reward for anyone.
  if (racerId == self) CreditRace(self, room, place, points, r.now, r.fx);
  // The tables change only after the credit above went through.
  racer->finished = true;
  racer->place = place;
  racer->time = *time;
  racer->points = points;
  ++room.finishes;
  auto form = Map(TrelkObject{
      {"id", static_cast<std::int32_t>(racerId)}, {"place", place}, {"time", *time}, {"points", points}});
  // The racer form reaches everyone before the sender's chest form.
  std::vector<Push> racerForms;
  for (const auto& p : room.places)
    if (p.account != 0 && !p.left && p.joined) racerForms.push_back({p.account, "game.finished", form});
  // CreditRace has already added the sender's chest form to the pushes, so these go in at the
  // front rather than the end.
  r.fx.pushes.insert(r.fx.pushes.begin(), racerForms.begin(), racerForms.end());
  r.out.Set("place", place);
  r.out.Set("points", points);
  r.out.Set("time", *time);
  return "ok";
}

// Pays out one player's finish: experience, money, race counts, leaderboard score and a chest.
// Without a row for the track, both the place's experience and the money are 0.
void RoomHandlers::CreditRace(std::int64_t a, const Room& room, std::int32_t place, std::int32_t points, std::int64_t now,
                           Effects& fx) {
  const TrackRow* track = tables_.Track(room.trackID);
  const bool win = place == 1;
  // Read before any experience is credited, so the chest is the one for the level the player raced
  // at.
  const auto level = static_cast<std::int32_t>(store_.IntAttribute(a, "level"));
  const std::int32_t byPlace = track ? track->xpPlace[std::clamp(place, 1, 4) - 1] : 0;
  const double coef = win ? vars_.expCoefWin : vars_.expCoefLose;
  // A place worth 50 and 120 points at a coefficient of 0.5 give 50 + 60 = 110, held to
  // collectedExpLimit if that is lower.
  const auto exp = std::min<std::int64_t>(vars_.collectedExpLimit, byPlace + std::llround(points * coef));
  economy_.Credit(a, "exp", exp);
  std::int64_t money = track ? economy_.Roll(track->softMoneyMin, track->softMoneyMax) : 0;
  // Whole coins only: the bonus's fraction is dropped.
  if (economy_.VipActive(a, now)) money += money * vars_.vipMoneyBonus / 100;
  economy_.Credit(a, "softMoney", money);
  economy_.Credit(a, "raceCount", 1);
  // Keeps the highest points of a single race, not the experience computed above.
  store_.SetAttribute(a, "bestExp", std::max<std::int64_t>(store_.IntAttribute(a, "bestExp"), points));
  // One streak grows and the other goes back to 0, so the two are never both above 0 after a race.
  if (win) {
    economy_.Credit(a, "raceWinConsecutive", 1);
    store_.SetAttribute(a, "raceLoseConsecutive", 0);
  } else {
    economy_.Credit(a, "raceLoseConsecutive", 1);
    store_.SetAttribute(a, "raceWinConsecutive", 0);
  }
  leaderboards_.AddScore(a, exp, now);
  // Every finish names a real chest: the client has no path for none.
  const std::int32_t chest = tables_.ExperienceOf(level).chestRace[std::clamp(place, 1, 6) - 1];
  PendingRewards pending = store_.Pending(a);
  // With every slot taken, the chest is kept as the pending temporary one, replacing any earlier
  // one there, instead of going into the player's chests.
  const bool full = static_cast<int>(store_.Chests(a).size()) >= economy_.ChestSlots(a, now);
  if (full) pending.tempChest = chest;
  else store_.AddChest(a, chest);
  // Read after the update above, so this race counts: the third loss in a row makes it 3 and sets
  // the consolation.
  const auto streak = static_cast<std::int32_t>(store_.IntAttribute(a, "raceLoseConsecutive"));
  if (streak > 2) pending.consolation = true;
  store_.SetPending(a, pending);
  fx.pushes.push_back({a, "game.finished",
                       Map(TrelkObject{{"chestID", chest}, {"isTempChest", full}, {"raceLoseConsecutive", streak}})});
  // Comes last, so the experience credited above is already stored and whatever it pushes follows
  // the chest form.
  economy_.RaiseLevel(a, fx);
}

}  // namespace game_server
