/*
 * Keeps the rooms in memory and decides what each member may do in them. Submit only queues an
 * operation on its connection; Pump takes the due ones in arrival order and Process applies them,
 * with the resulting messages going out through the HubLink of each receiver. A connection must
 * get a ConnectOp processed before its other operations count, and must be in a room before its
 * records are relayed. Relay checks a record against the room, while the room's cache, scene and
 * properties hold what Enter later gives a newcomer. Leaving, disconnecting, detaching and
 * expiring all end in RemoveMember. Nothing here is locked, so calls must not overlap between
 * threads.
 */
#include "platform/realtime/room_hub.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace platform::realtime {

using engine::Log;
using namespace detail;

namespace {

struct Member {
  int actor = 0;
  int conn = 0;
  // From the ticket it entered with; 0 in a hub without a gate.
  std::int64_t identity = 0;
  std::string nickName;
  Properties props;
  bool inactive = false;
  double inactiveUntil = 0.0;
};

struct Room {
  std::string name;
  RoomOptions options;
  // Only counts up while the room exists, so a departed member's number, and the view ids derived
  // from it, never pass to someone else in that room.
  int nextActor = 1;
  // The number of an active member, or 0 while all members are inactive.
  int master = 0;
  std::map<int, Member> members;
  // Cached events and live objects, in the order they were sent, and what
  // they weigh in bytes.
  std::vector<SharedRecord> cache;
  std::size_t cacheBytes = 0;
  std::unordered_map<int, int> objectOwner;  // view id -> owner (0: the room)
  std::string scene;

  bool IsActive(int actor) const {
    auto it = members.find(actor);
    return it != members.end() && !it->second.inactive;
  }
  // The member whose streams for this object are accepted: its owner while active, otherwise the
  // master. If member 2 owns an object and goes inactive while 1 is master, the result is 1. An
  // unknown object gives 0, which matches no member because numbers start at 1.
  int Controller(int viewId) const {
    auto it = objectOwner.find(viewId);
    if (it == objectOwner.end()) return 0;
    return it->second != 0 && IsActive(it->second) ? it->second : master;
  }
};

struct Queued {
  double at;
  // Breaks ties between operations with equal arrival times across connections, so the one
  // submitted first is processed first.
  std::uint64_t seq;
  Upstream op;
};

// An empty room name together with actor 0 means the connection is outside any room; LeaveConn
// resets both.
struct Conn {
  HubLink* link = nullptr;
  bool connected = false;
  std::string room;
  int actor = 0;
  // What this connection sent and the hub has not reached yet, in the
  // order sent: one sender's traffic is never reordered.
  std::deque<Queued> inflight;
};

}  // namespace

struct RoomHub::Impl {
  HubOptions options;
  std::unique_ptr<engine::RealClock> ownClock;
  const engine::Clock* clock = nullptr;
  std::map<std::string, Room, std::less<>> rooms;
  std::unordered_map<int, Conn> conns;
  std::uint64_t nextSeq = 0;
  // The earliest inactiveUntil in any room, or earlier if that member is already gone. Infinity
  // means nobody is waiting to expire, so ExpireInactive can return without a scan.
  double nextExpiry = std::numeric_limits<double>::infinity();
  int nextConn = 1;
  int nextRoomName = 1;
  // Set while Pump runs, so a link that calls Pump from inside Deliver does not start a second
  // pass over the queues.
  bool pumping = false;
  // Holding the pointer, not just comparing it, keeps the record alive, so a new record cannot
  // take the same address and be mistaken for the one already in `encoded`.
  SharedRecord encodedFrom;
  std::vector<std::uint8_t> encoded;

  double Now() const { return clock->Now(); }

  // ---- sending

  void Send(int conn, Downstream msg) {
    // Messages for a connection that is gone, not yet connected or already stripped of its link
    // are dropped without notice. Detach relies on this when it clears the link before the member
    // is removed.
    auto it = conns.find(conn);
    if (it == conns.end() || !it->second.connected || !it->second.link) return;
    if (options.encodeRecords)
      if (auto* rec = std::get_if<SharedRecord>(&msg)) {
        // Encoded once for all its receivers, decoded by each.
        if (encodedFrom != *rec) {
          encodedFrom = *rec;
          encoded.clear();
          EncodeTo(**rec, encoded);
        }
        std::string why;
        auto back = Decode(encoded, &why);
        if (!back) {
          Log::Error("[RoomHub] A " + std::string(RecordName(**rec)) + " did not survive its bytes: " + why);
          return;
        }
        msg = std::make_shared<const Record>(std::move(*back));
      }
    it->second.link->Deliver(std::move(msg));
  }
  // A room without a master passes actor 0 here, which finds no member, so nothing is sent.
  void SendTo(const Room& room, int actor, const SharedRecord& rec) {
    auto it = room.members.find(actor);
    if (it != room.members.end() && !it->second.inactive) Send(it->second.conn, rec);
  }
  // The default `except` of 0 excludes nobody, since no member has that number.
  void SendAll(const Room& room, const SharedRecord& rec, int except = 0) {
    for (const auto& [actor, m] : room.members)
      if (actor != except && !m.inactive) Send(m.conn, rec);
  }
  void SendAll(const Room& room, Record rec, int except = 0) {
    SendAll(room, std::make_shared<const Record>(std::move(rec)), except);
  }

  // A later joiner is sent the whole cache, so it stays within what one
  // connection may have waiting.
  bool Cache(Room& room, const SharedRecord& rec, int actor) {
    // Weighed by its encoded size even when encodeRecords is off, so the limit does not depend on
    // that option. A record that exactly fills kMaxCachedBytes still fits; one byte more is
    // refused.
    const std::size_t bytes = Encode(*rec).size();
    if (room.cache.size() >= RoomHub::kMaxCachedRecords || room.cacheBytes + bytes > RoomHub::kMaxCachedBytes) {
      Refuse(*rec, actor,
             "the room's cache is full (" + std::to_string(room.cache.size()) + " records, " +
                 std::to_string(room.cacheBytes) + " bytes)");
      return false;
    }
    room.cache.push_back(rec);
    room.cacheBytes += bytes;
    return true;
  }
  void Uncache(Room& room, const std::function<bool(const SharedRecord&)>& gone) {
    std::erase_if(room.cache, [&](const SharedRecord& r) {
      if (!gone(r)) return false;
      // Encoded again because the cache stores no sizes per record. The min keeps the unsigned
      // total from wrapping below zero.
      room.cacheBytes -= std::min(room.cacheBytes, Encode(*r).size());
      return true;
    });
  }

  // Only logs: the sender gets no answer to a refused record. It returns void so that handlers can
  // refuse and leave in one statement.
  void Refuse(const Record& rec, int actor, const std::string& why) {
    Log::Warning("[RoomHub] Refused a " + std::string(RecordName(rec)) + " from member " +
                 std::to_string(actor) + ": " + why);
  }

  // ---- rooms and members

  RoomInfo Info(const Room& room) const {
    RoomInfo info;
    info.name = room.name;
    info.options = room.options;
    info.masterClientId = room.master;
    // Counts active members only, whereas the limit checks on joining count inactive ones too.
    for (const auto& [a, m] : room.members) info.playerCount += m.inactive ? 0 : 1;
    return info;
  }

  // Adds the member, then sends the newcomer the room's state, then the cache, and tells the
  // others last. The newcomer therefore knows the members and the master before any cached record
  // refers to them. Unacceptable player properties are dropped as a whole, but the member still
  // enters.
  void Enter(Room& room, int conn, bool created, std::string nickName, Properties props,
             std::int64_t identity = 0) {
    if (std::string why = CheckProperties(props); !why.empty()) {
      Log::Warning("[RoomHub] Dropped the player properties of a joining member: " + why);
      props.clear();
    }
    // In a property change an empty value means removal, so here it means the key is absent and it
    // is not stored.
    for (auto it = props.begin(); it != props.end();)
      it = std::holds_alternative<std::monostate>(it->second) ? props.erase(it) : std::next(it);
    int actor = room.nextActor++;
    Member& m = room.members[actor];
    m.actor = actor;
    m.conn = conn;
    m.identity = identity;
    m.nickName = nickName.substr(0, kMaxNameBytes);
    m.props = std::move(props);
    // When everyone else is inactive the room has no master, and the newcomer takes over. This
    // must come before Info(), which copies the master into the message below.
    if (room.master == 0 || !room.IsActive(room.master)) room.master = actor;
    Conn& c = conns[conn];
    c.room = room.name;
    c.actor = actor;

    RoomEnteredMsg entered;
    entered.created = created;
    entered.localActor = actor;
    entered.room = Info(room);
    entered.scene = room.scene;
    // The newcomer has already been added, so it finds itself in this list too.
    for (const auto& [a, mm] : room.members)
      if (!mm.inactive) entered.members.push_back(JoinRecord{a, mm.nickName, mm.props});
    Send(conn, std::move(entered));
    for (const SharedRecord& cached : room.cache) {
      if (const auto* ev = std::get_if<EventRecord>(cached.get())) {
        // A cached event meant for the master is replayed only to a newcomer that has just become
        // master itself.
        if (ev->receivers == ReceiverGroup::MasterClient && room.master != actor) continue;
      }
      Send(conn, cached);
    }
    SendAll(room, Record(JoinRecord{actor, m.nickName, m.props}), actor);
  }

  // Takes the next higher active number and wraps round to the lowest. With active members 1, 3
  // and 5, losing 3 picks 5 and losing 5 picks 1. If nobody active is left the master becomes 0
  // and no switch is sent.
  void PickNewMaster(Room& room, int old) {
    int next = 0;
    for (const auto& [a, m] : room.members)
      if (!m.inactive && a != old) {
        if (a > old) {
          next = a;
          break;
        }
        if (next == 0) next = a;
      }
    room.master = next;
    // Sender 0 marks the hub's own choice; a handover requested by a master carries that master's
    // number.
    if (next != 0) SendAll(room, Record(MasterSwitchRecord{0, next}));
  }

  // The member leaves for good, or stays inactive for the time-to-live.
  void RemoveMember(Room& room, int actor, bool inactive) {
    auto it = room.members.find(actor);
    if (it == room.members.end()) return;
    // A member can pass through here twice, first going inactive and later expiring. memberGone is
    // called only on the pass where it was still active, so it is not reported twice.
    bool wasActive = !it->second.inactive;
    if (wasActive && it->second.identity != 0 && options.memberGone) options.memberGone(room.name, it->second.identity);
    if (inactive && room.options.playerTtlMs > 0) {
      // A member that is already inactive keeps its first deadline; a second leave does not extend
      // it.
      if (!wasActive) return;
      it->second.inactive = true;
      // The time-to-live is in milliseconds and the clock in seconds: 5000 ms starting at 12.0
      // expires at 17.0.
      it->second.inactiveUntil = Now() + room.options.playerTtlMs / 1000.0;
      nextExpiry = std::min(nextExpiry, it->second.inactiveUntil);
    } else {
      // Also reached when inactivity was asked for but the room has no time-to-live, so the flag
      // is cleared for the LeaveRecord to tell receivers the departure is final.
      inactive = false;
      room.members.erase(it);
      if (room.options.cleanupCacheOnLeave) {
        std::vector<int> gone;
        // Removes the events this member sent and the objects it owns. Room objects it created
        // have owner 0 and stay. The ids are gathered first so that the DestroyRecords go out once
        // the cache no longer holds those objects.
        Uncache(room, [&](const SharedRecord& r) {
          if (const auto* ev = std::get_if<EventRecord>(r.get())) return ev->sender == actor;
          if (const auto* in = std::get_if<InstantiateRecord>(r.get()); in && in->owner == actor) {
            gone.push_back(in->viewId);
            return true;
          }
          return false;
        });
        for (int id : gone) {
          room.objectOwner.erase(id);
          SendAll(room, Record(DestroyRecord{actor, id}));
        }
      } else {
        // What it owned passes to the room, so the master controls it.
        for (auto& [id, owner] : room.objectOwner)
          if (owner == actor) owner = 0;
        // Copied, not changed in place: receivers may still hold the old one.
        for (SharedRecord& r : room.cache)
          if (const auto* in = std::get_if<InstantiateRecord>(r.get()); in && in->owner == actor) {
            InstantiateRecord moved = *in;
            moved.owner = 0;
            r = std::make_shared<const Record>(std::move(moved));
          }
      }
    }
    // Sent before a new master is picked, so receivers learn of the departure before the switch it
    // causes. The leaver gets neither, being inactive or erased by now.
    SendAll(room, Record(LeaveRecord{actor, inactive}));
    if (room.master == actor && (wasActive || !inactive)) PickNewMaster(room, actor);
    // Inactive members keep a room alive until they expire. After the erase `room` no longer
    // exists, so callers must not touch their reference to it once RemoveMember returns.
    if (room.members.empty()) {
      std::string name = room.name;
      rooms.erase(name);
    }
  }

  void LeaveConn(Conn& c, bool inactive) {
    if (c.room.empty()) return;
    auto it = rooms.find(c.room);
    int actor = c.actor;
    // Cleared before RemoveMember sends anything, so the connection already counts as outside the
    // room while others are told.
    c.room.clear();
    c.actor = 0;
    if (it != rooms.end()) RemoveMember(it->second, actor, inactive);
  }

  void ExpireInactive() {
    double now = Now();
    if (now < nextExpiry) return;
    nextExpiry = std::numeric_limits<double>::infinity();
    // Collected first and removed afterwards, because RemoveMember can erase both the member and
    // its room, which would break the loops above. For the same reason each room is looked up
    // again by name: removing one member may have ended the room.
    std::vector<std::pair<std::string, int>> due;
    for (auto& [name, room] : rooms)
      for (auto& [a, m] : room.members) {
        if (!m.inactive) continue;
        if (m.inactiveUntil <= now) due.emplace_back(name, a);
        else nextExpiry = std::min(nextExpiry, m.inactiveUntil);
      }
    for (auto& [name, actor] : due) {
      auto it = rooms.find(name);
      if (it != rooms.end()) RemoveMember(it->second, actor, false);
    }
  }

  // ---- operations

  void Fail(int conn, Operation op, ErrorCode code, std::string message) {
    Send(conn, OpFailedMsg{op, code, std::move(message)});
  }

  // Until a ConnectOp has been processed, everything else from the connection is ignored without
  // an answer. The `return Fail(...)` statements below leave only the visitor, after queuing
  // nothing further for the operation.
  void Process(int connId, Upstream& op) {
    auto cit = conns.find(connId);
    if (cit == conns.end()) return;
    Conn& c = cit->second;
    if (std::holds_alternative<ConnectOp>(op)) {
      c.connected = true;
      Send(connId, ConnectedMsg{options.region});
      return;
    }
    if (!c.connected) return;
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, CreateRoomOp>) {
            if (!c.room.empty())
              return Fail(connId, Operation::CreateRoom, ErrorCode::InvalidOperation, "Already in a room");
            std::string name = x.name.empty() ? "room-" + std::to_string(nextRoomName++) : x.name;
            if (name.size() > kMaxNameBytes)
              return Fail(connId, Operation::CreateRoom, ErrorCode::InvalidOperation, "Room name too long");
            std::optional<Admission> admitted;
            // Asked before the room is looked up, so a caller without a ticket gets the same
            // answer whether or not the room exists.
            if (options.admit) {
              admitted = options.admit(name, x.ticket);
              if (!admitted)
                return Fail(connId, Operation::CreateRoom, ErrorCode::InvalidOperation, "No ticket for room " + name);
              if (!admitted->mayCreate)
                return Fail(connId, Operation::CreateRoom, ErrorCode::InvalidOperation,
                            "Only the owner of room " + name + " creates it");
            }
            if (rooms.contains(name))
              return Fail(connId, Operation::CreateRoom, ErrorCode::RoomAlreadyExists,
                          "A room named " + name + " already exists");
            // Every refusal has to come before rooms[name] inserts the room. Rooms are erased only
            // when their last member is removed, so one created without a member would stay for
            // good.
            if (std::string why = CheckProperties(x.options.customRoomProperties); !why.empty())
              return Fail(connId, Operation::CreateRoom, ErrorCode::InvalidOperation,
                          "Room properties refused: " + why);
            Room& room = rooms[name];
            room.name = name;
            room.options = x.options;
            // Negative limits become 0, which means no limit on players and, for the time-to-live,
            // no inactive stay.
            room.options.maxPlayers = std::max(0, room.options.maxPlayers);
            room.options.playerTtlMs = std::max(0, room.options.playerTtlMs);
            // With a gate, the name and identity come from the admission, and the nickname the
            // client sent is not used.
            if (admitted) Enter(room, connId, true, admitted->nickName, std::move(x.playerProperties), admitted->identity);
            else Enter(room, connId, true, x.nickName, std::move(x.playerProperties));
          } else if constexpr (std::is_same_v<T, JoinRoomOp>) {
            // An empty name asks for any open, visible room rather than a particular one.
            Operation kind = x.name.empty() ? Operation::JoinRandomRoom : Operation::JoinRoom;
            if (!c.room.empty()) return Fail(connId, kind, ErrorCode::InvalidOperation, "Already in a room");
            std::optional<Admission> admitted;
            if (options.admit) {
              if (kind == Operation::JoinRandomRoom)
                return Fail(connId, kind, ErrorCode::NoRandomMatchFound, "Rooms are entered by ticket");
              admitted = options.admit(x.name, x.ticket);
              if (!admitted) return Fail(connId, kind, ErrorCode::InvalidOperation, "No ticket for room " + x.name);
            }
            Room* room = nullptr;
            if (kind == Operation::JoinRandomRoom) {
              // Takes the first fitting room in name order, so the choice is repeatable rather
              // than random.
              for (auto& [n, r] : rooms)
                if (r.options.isVisible && r.options.isOpen &&
                    (r.options.maxPlayers == 0 || static_cast<int>(r.members.size()) < r.options.maxPlayers)) {
                  room = &r;
                  break;
                }
              if (!room && options.joinCreatesRoom) {
                std::string name = "room-" + std::to_string(nextRoomName++);
                Room& made = rooms[name];
                made.name = name;
                return Enter(made, connId, true, x.nickName, std::move(x.playerProperties));
              }
              if (!room) return Fail(connId, kind, ErrorCode::NoRandomMatchFound, "No match found");
            } else {
              auto it = rooms.find(x.name);
              if (it == rooms.end()) {
                if (!options.joinCreatesRoom)
                  return Fail(connId, kind, ErrorCode::RoomNotFound, "Room " + x.name + " does not exist");
                Room& made = rooms[x.name];
                made.name = x.name;
                return Enter(made, connId, true, x.nickName, std::move(x.playerProperties));
              }
              room = &it->second;
              if (!room->options.isOpen)
                return Fail(connId, kind, ErrorCode::RoomClosed, "Room " + x.name + " is closed");
              // Inactive members hold their seats. With a limit of 4, three active members and one
              // inactive one, the room reports 3 players but refuses a fifth member as RoomFull.
              if (room->options.maxPlayers > 0 &&
                  static_cast<int>(room->members.size()) >= room->options.maxPlayers)
                return Fail(connId, kind, ErrorCode::RoomFull, "Room " + x.name + " is full");
            }
            // An inactive member with the same identity does not block entry. The returning holder
            // enters as a new member with a new number, and the old one stays until its time runs
            // out.
            if (admitted) {
              // One ticket, one active member.
              for (const auto& [a, m] : room->members)
                if (!m.inactive && m.identity == admitted->identity)
                  return Fail(connId, kind, ErrorCode::InvalidOperation, "Already in room " + x.name);
              return Enter(*room, connId, false, admitted->nickName, std::move(x.playerProperties), admitted->identity);
            }
            Enter(*room, connId, false, x.nickName, std::move(x.playerProperties));
          } else if constexpr (std::is_same_v<T, LeaveRoomOp>) {
            LeaveConn(c, x.inactive);
            // Answered even when the connection was in no room, in which case LeaveConn does
            // nothing.
            Send(connId, LeftRoomMsg{});
          } else if constexpr (std::is_same_v<T, DisconnectOp>) {
            // A disconnect counts as an inactive leave, so the member is kept for the room's
            // time-to-live if there is one. The connection's entry stays, and a later ConnectOp
            // can bring it back into use.
            LeaveConn(c, true);
            c.connected = false;
          } else if constexpr (std::is_same_v<T, SetOpenOp>) {
            Room* room = RoomOf(c);
            if (!room || room->master != c.actor) {
              Log::Warning("[RoomHub] Refused to change the open flag: member " + std::to_string(c.actor) +
                           " is not the master");
              return;
            }
            room->options.isOpen = x.open;
            for (const auto& [a, m] : room->members)
              if (!m.inactive) Send(m.conn, RoomOpenMsg{x.open});
          } else if constexpr (std::is_same_v<T, Record>) {
            Room* room = RoomOf(c);
            if (!room) return;
            Relay(*room, c.actor, x);
          }
        },
        op);
  }

  Room* RoomOf(const Conn& c) {
    if (c.room.empty()) return nullptr;
    auto it = rooms.find(c.room);
    return it == rooms.end() ? nullptr : &it->second;
  }

  // `r` refers into `rec`, and share() moves `rec` away. Anything needed afterwards must be copied
  // beforehand or read from the shared record, and each branch may call share() only once.
  void Relay(Room& room, int actor, Record& rec) {
    if (std::string why = CheckRecord(rec); !why.empty()) return Refuse(rec, actor, why);
    // Checked first, then shared by every receiver.
    auto share = [&] { return std::make_shared<const Record>(std::move(rec)); };
    std::visit(
        [&](auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, JoinRecord> || std::is_same_v<T, LeaveRecord>) {
            Refuse(rec, actor, "only the hub sends these");
          } else {
            // Overwrites whatever the client wrote, before the record is cached or sent. Cleanup
            // on leaving also depends on it, since it finds a member's events by sender.
            r.sender = actor;
            if constexpr (std::is_same_v<T, PropertyChangeRecord>) {
              if (r.target != 0 && r.target != actor) return Refuse(rec, actor, "not its own properties");
              Properties& props = r.target == 0 ? room.options.customRoomProperties
                                                : room.members[actor].props;
              // The change is applied to a copy and checked as a whole, so a refusal leaves the
              // stored properties untouched. For example {a:1, b:2} changed by {a:empty, c:3}
              // becomes {b:2, c:3}.
              Properties next = props;
              for (const auto& [k, v] : r.changed) {
                if (std::holds_alternative<std::monostate>(v)) next.erase(k);
                else next[k] = v;
              }
              // All of them as a joiner would read them.
              if (std::string why = CheckProperties(next); !why.empty())
                return Refuse(rec, actor, "the change would leave " + why);
              props = std::move(next);
              SendAll(room, share());
            } else if constexpr (std::is_same_v<T, EventRecord>) {
              ReceiverGroup group = r.receivers;
              bool cache = r.caching == EventCaching::AddToRoomCache;
              SharedRecord shared = share();
              // Cached before it is sent. If the cache is full the event reaches nobody, so
              // present members never see a cached event that later joiners would miss.
              if (cache && !Cache(room, shared, actor)) return;
              switch (group) {
                case ReceiverGroup::Others: SendAll(room, shared, actor); break;
                case ReceiverGroup::All: SendAll(room, shared); break;
                case ReceiverGroup::MasterClient: SendTo(room, room.master, shared); break;
              }
            } else if constexpr (std::is_same_v<T, CallRecord>) {
              // Calls are not cached, so a later joiner does not receive them. Any member may call
              // on any existing object; ownership is not required.
              if (!room.objectOwner.contains(r.viewId))
                return Refuse(rec, actor, "no object " + std::to_string(r.viewId));
              RpcTarget target = r.target;
              SharedRecord shared = share();
              switch (target) {
                case RpcTarget::AllViaServer: SendAll(room, shared); break;
                case RpcTarget::Others: SendAll(room, shared, actor); break;
                case RpcTarget::MasterClient: SendTo(room, room.master, shared); break;
              }
            } else if constexpr (std::is_same_v<T, InstantiateRecord>) {
              // Each member has its own block of ids, so members can number objects without asking
              // the hub. If kViewIdsPerActor were 1000, member 3 could use 3001 to 3999: 3000
              // fails the remainder test and 4001 divides to 4.
              if (r.viewId <= 0 || r.viewId / kViewIdsPerActor != actor || r.viewId % kViewIdsPerActor == 0)
                return Refuse(rec, actor, "object id " + std::to_string(r.viewId) + " outside its range");
              if (room.objectOwner.contains(r.viewId))
                return Refuse(rec, actor, "object " + std::to_string(r.viewId) + " exists");
              // A member may create objects for itself, and only the master may create room
              // objects, those with owner 0.
              if (r.owner != actor && !(r.owner == 0 && room.master == actor))
                return Refuse(rec, actor, "owner " + std::to_string(r.owner));
              SharedRecord shared = share();
              if (!Cache(room, shared, actor)) return;
              // Registered only after caching succeeded, so every live object is one a joiner will
              // be told about. The fields are read from `shared` because `r` has been moved from.
              room.objectOwner[std::get<InstantiateRecord>(*shared).viewId] = std::get<InstantiateRecord>(*shared).owner;
              SendAll(room, shared, actor);
            } else if constexpr (std::is_same_v<T, DestroyRecord>) {
              auto it = room.objectOwner.find(r.viewId);
              if (it == room.objectOwner.end())
                return Refuse(rec, actor, "no object " + std::to_string(r.viewId));
              if (it->second != actor && room.master != actor)
                return Refuse(rec, actor, "neither owner nor master");
              room.objectOwner.erase(it);
              // Taken out of the cache so later joiners do not create it again. `r.viewId` is
              // still intact here because share() has not run yet.
              Uncache(room, [&](const SharedRecord& c) {
                const auto* in = std::get_if<InstantiateRecord>(c.get());
                return in && in->viewId == r.viewId;
              });
              SendAll(room, share(), actor);
            } else if constexpr (std::is_same_v<T, StreamRecord>) {
              // Also refuses streams for unknown objects, since Controller gives 0 for them.
              // Accepted streams are not cached.
              if (room.Controller(r.viewId) != actor)
                return Refuse(rec, actor, "does not control object " + std::to_string(r.viewId));
              SendAll(room, share(), actor);
            } else if constexpr (std::is_same_v<T, MasterSwitchRecord>) {
              if (room.master != actor) return Refuse(rec, actor, "not the master");
              // The master can hand over only to another active member, so the room is never left
              // with a master that cannot act.
              if (!room.IsActive(r.newMaster) || r.newMaster == actor)
                return Refuse(rec, actor, "member " + std::to_string(r.newMaster) + " cannot take over");
              room.master = r.newMaster;
              SendAll(room, share());
            } else if constexpr (std::is_same_v<T, SceneLoadRecord>) {
              if (room.master != actor) return Refuse(rec, actor, "not the master");
              // Copied before share() moves the record away; later joiners get it in
              // RoomEnteredMsg.
              room.scene = r.scene;
              SendAll(room, share(), actor);
            }
          }
        },
        rec);
  }
};

// Uses the clock in the options, else the current engine's, else a real clock of its own. The
// first two are only pointed to, so they must outlive the hub.
RoomHub::RoomHub(HubOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->clock = impl_->options.clock;
  if (!impl_->clock && engine::Engine::Current()) impl_->clock = &engine::Engine::Current()->GetClock();
  if (!impl_->clock) {
    impl_->ownClock = std::make_unique<engine::RealClock>();
    impl_->clock = impl_->ownClock.get();
  }
}

RoomHub::~RoomHub() {
  // Moved out first, so a link that calls Detach from HubGone does not change the map this loop is
  // walking.
  auto conns = std::move(impl_->conns);
  for (auto& [id, c] : conns)
    if (c.link) c.link->HubGone();
}

double RoomHub::Now() const { return impl_->Now(); }
const std::string& RoomHub::Region() const { return impl_->options.region; }

// Closed and full rooms are listed as long as they are visible. Only the properties named in
// customRoomPropertiesForLobby are shown, and names without a matching property are skipped.
std::vector<RoomListing> RoomHub::ListRooms() const {
  std::vector<RoomListing> out;
  for (const auto& [name, room] : impl_->rooms) {
    if (!room.options.isVisible) continue;
    RoomListing l;
    l.name = name;
    l.maxPlayers = room.options.maxPlayers;
    l.isOpen = room.options.isOpen;
    for (const auto& [a, m] : room.members) l.playerCount += m.inactive ? 0 : 1;
    for (const std::string& key : room.options.customRoomPropertiesForLobby) {
      auto it = room.options.customRoomProperties.find(key);
      if (it != room.options.customRoomProperties.end()) l.lobbyProperties[key] = it->second;
    }
    out.push_back(std::move(l));
  }
  return out;
}

int RoomHub::RoomCount() const { return static_cast<int>(impl_->rooms.size()); }

void RoomHub::Pump() {
  Impl& h = *impl_;
  if (h.pumping) return;
  h.pumping = true;
  h.ExpireInactive();
  // Read once, so work that falls due while this pass runs waits for the next one. An operation
  // submitted meanwhile with an arrival no later than this is still handled now.
  double now = h.Now();
  // Due work of all connections, by arrival and then by order of submission.
  for (;;) {
    int best = 0;
    const Queued* first = nullptr;
    for (auto& [id, c] : h.conns) {
      if (c.inflight.empty()) continue;
      const Queued& q = c.inflight.front();
      // Looking at the front alone is enough, because Submit keeps arrival times within a queue
      // from going backwards. With A queued at 1.0 and 3.0, B at 2.0 and now 2.5, the order is A
      // then B, and A's second operation waits.
      if (q.at > now) continue;
      if (!first || q.at < first->at || (q.at == first->at && q.seq < first->seq)) {
        first = &q;
        best = id;
      }
    }
    if (!first) break;
    Conn& c = h.conns[best];
    // Taken out of the queue before processing, because handling it can make links submit more or
    // detach, which would change or destroy the queue.
    Upstream op = std::move(c.inflight.front().op);
    c.inflight.pop_front();
    h.Process(best, op);
  }
  h.pumping = false;
}

bool RoomHub::SubmitEncoded(int connection, std::span<const std::uint8_t> bytes) {
  std::string why;
  auto rec = Decode(bytes, &why);
  if (!rec) {
    Log::Warning("[RoomHub] Refused " + std::to_string(bytes.size()) + " bytes from connection " +
                 std::to_string(connection) + ": " + why);
    return false;
  }
  // Stamped with the present time, but still placed behind anything the connection has waiting.
  // True means the bytes decoded, not that the room will accept the record.
  Submit(connection, std::move(*rec), Now());
  return true;
}

int RoomHub::Attach(detail::HubLink* link) {
  int id = impl_->nextConn++;
  impl_->conns[id].link = link;
  return id;
}

void RoomHub::Detach(int connection) {
  auto it = impl_->conns.find(connection);
  if (it == impl_->conns.end()) return;
  it->second.link = nullptr;
  impl_->LeaveConn(it->second, true);
  // Operations still in the queue are discarded with the entry. It is erased by number because
  // links called during LeaveConn may attach others, and a rehash would invalidate the iterator.
  impl_->conns.erase(connection);
}

// Queues without processing; the operation takes effect in the first Pump at or after `arrival`.
// If the last queued one is due at 5.2, a new one given 5.0 is moved to 5.2 and follows it.
void RoomHub::Submit(int connection, detail::Upstream op, double arrival) {
  auto it = impl_->conns.find(connection);
  if (it == impl_->conns.end()) return;
  auto& q = it->second.inflight;
  // Never ahead of what the connection sent before.
  if (!q.empty()) arrival = std::max(arrival, q.back().at);
  q.push_back(Queued{arrival, impl_->nextSeq++, std::move(op)});
}

}  // namespace platform::realtime
