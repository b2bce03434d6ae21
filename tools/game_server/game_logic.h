#pragma once

// The protocol's rules without the network: frames in, replies and pushes
// out. One instance owns the database and all sessions; the network layer
// calls it from one thread, so each connection's messages are handled one at
// a time in arrival order, and every reply goes out before the pushes its
// request caused.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "account_store.h"
#include "design_tables.h"
#include "game_variables.h"
#include "logic_trees.h"
#include "server_client/trelk_object.h"
#include "server_settings.h"
#include "sqlite_db.h"

namespace game_server {

using SessionId = std::uint64_t;

struct Outgoing {
  SessionId session = 0;
  std::vector<std::uint8_t> bytes;
  // Close the connection once this frame is written.
  bool closeAfter = false;
  // Not written before this time of the server's clock: a throttled login
  // answer. The connection reads nothing more until it is written.
  std::int64_t notBefore = 0;
};

// Test-only faults; no network control interface exists in play.
struct FaultHooks {
  // Requests of a type answered "serviceOffline" this many more times.
  std::map<std::string, int> offline;
  // Logged-in sessions get no replies at all.
  bool silentAfterLogin = false;
  // The next replies of a type are dropped, sent twice, or sent under
  // another id.
  std::map<std::string, int> dropReply;
  std::map<std::string, int> duplicateReply;
  std::map<std::string, int> misnumberReply;
  // WebSocket connections are closed right after the handshake.
  bool closeOnOpen = false;
  // HTTP faults by path ("/tables/version.txt"): a status instead of the
  // file, a delay before the answer, bytes that are not gzip, an empty table.
  struct Http {
    int status = 0;
    int delayMs = 0;
    bool corruptGzip = false;
    bool emptyTable = false;
  };
  std::map<std::string, Http> http;
};

class GameLogic {
 public:
  using Clock = std::function<std::int64_t()>;
  using LogSink = std::function<void(const std::string& line)>;

  GameLogic(const ServerSettings& settings, const DesignTables& tables, Clock clock = {}, LogSink log = {});

  // `address`: the peer's source address, which registrations are counted by.
  void OnOpen(SessionId session, std::string address = {});
  std::vector<Outgoing> OnFrame(SessionId session, std::span<const std::uint8_t> bytes, bool binary);
  // Leaves the queue and the room, as "room.leave" would.
  std::vector<Outgoing> OnClose(SessionId session);
  // Forms rooms whose wait is over and ends rooms past their time-outs. The
  // server calls it on a timer and after every frame; tests after moving
  // their clock.
  std::vector<Outgoing> Tick();

  // A push to the account's session, when it is logged in.
  std::vector<Outgoing> PushTo(std::int64_t account, const std::string& type, server_client::TrelkObjectPtr data);
  std::int64_t AccountOf(SessionId session) const;
  // The session the account is logged in on; 0 when none.
  SessionId SessionOf(std::int64_t account) const;

  // Thread-safe: tests change the faults while the server runs.
  void EditFaults(const std::function<void(FaultHooks&)>& edit);
  FaultHooks Faults();

  // One line to the server's log.
  void LogLine(const std::string& line) { log_(line); }
  // The server's clock (Unix seconds, or the test's).
  std::int64_t Now() const { return clock_(); }

  // Chat channels that have members.
  std::size_t ChatChannelCount() const;

  // The gate of the realtime rooms, which are named after the rooms here
  // ("312528", or "dev_312528" from a game in test mode). A ticket admits
  // the joined member it was issued to, under that account and name; only
  // the room's owner may create it.
  struct RealtimeAdmission {
    std::int64_t account = 0;
    std::string name;
    bool owner = false;
  };
  std::optional<RealtimeAdmission> AdmitToRealtimeRoom(const std::string& room, const std::string& ticket);
  // The member is no longer in the realtime room: it left, dropped or fell
  // silent. Ownership may then pass, and the owner reports its finish.
  void LeftRealtimeRoom(const std::string& room, std::int64_t account);

  Database& Db() { return db_; }
  AccountStore& Store() { return store_; }
  const GameVariables& Variables() const { return vars_; }

  // The envelope of a reply or push (all four keys, "data" always a map).
  static std::vector<std::uint8_t> Envelope(const std::string& type, const std::string& code, std::int32_t id,
                                            const server_client::TrelkObjectPtr& data);

 private:
  // Failures counted since `start`; a window past its length counts anew.
  struct FailureWindow {
    int count = 0;
    std::int64_t start = 0;
  };
  struct Session {
    std::int64_t account = 0;
    std::string address;
    int registrations = 0;
    int loginAttempts = 0;
    FailureWindow failedLogins;
  };
  struct Push {
    std::int64_t account;
    std::string type;
    server_client::TrelkObjectPtr data;
  };
  // What one request produces besides its reply.
  struct Effects {
    std::vector<Push> pushes;
    // Sessions to tell "user.logout" and close (a login taken over).
    std::vector<SessionId> takenOver;
    // Frames for a given session, sent before the takeover closes.
    std::vector<Outgoing> direct;
    // The account a login let in, applied to the session after the commit.
    std::optional<std::int64_t> loggedIn;
    // The reply waits until then (server clock): a throttled login.
    std::int64_t holdUntil = 0;
  };
  struct Request {
    SessionId session;
    Session& state;
    std::string type;
    std::int32_t id;
    const server_client::TrelkObject& in;
    server_client::TrelkObject& out;
    Effects& fx;
    std::int64_t now;
  };
  using Handler = std::string (GameLogic::*)(Request&);

  // Checks the envelope's type, body and client key, then runs the handler
  // in one transaction; gives the code. `logged` gets the body for the log.
  std::string Answer(SessionId session, Session& state, const server_client::TrelkObject& message, std::int32_t id,
                     server_client::TrelkObjectPtr& reply, Effects& fx, server_client::TrelkObject& logged);
  void LogIn(SessionId session, Session& state, std::int64_t account, Effects& fx);
  std::string Dispatch(Request& r);
  std::string Register(Request& r);
  std::string Login(Request& r);
  std::string AuthReset(Request& r);
  std::string AuthExists(Request& r);
  std::string AuthBind(Request& r);
  std::string AttrGetAll(Request& r);
  std::string AttrGet(Request& r);
  std::string AttrGetMulti(Request& r);
  std::string AttrSet(Request& r);
  std::string AttrIncDec(Request& r);
  std::string AttrSetMulti(Request& r);
  std::string AttrGetPrivate(Request& r);
  std::string AttrGetPublic(Request& r);
  std::string VarsGetAll(Request& r);
  std::string LogicGet(Request& r);
  std::string LogicIncVar(Request& r);
  std::string LogicFailOrConfirm(Request& r);
  std::string ActionRun(Request& r);
  std::string SetName(Request& r);
  std::string SetAvatar(Request& r);
  std::string TutorialFinish(Request& r);
  std::string CarGet(Request& r);
  std::string ChestGet(Request& r);
  std::string ChestUnlock(Request& r);
  std::string ChestBoostHard(Request& r);
  std::string ChestBoostAds(Request& r);
  std::string ChestOpen(Request& r);
  std::string ChestOpenTemp(Request& r);
  std::string ChestOpenLose(Request& r);
  std::string ChestBuy(Request& r);
  std::string CarInsertMaterial(Request& r);
  std::string CarBoostMaterial(Request& r);
  std::string CarUpgrade(Request& r);
  std::string CarBoostUpgrade(Request& r);
  std::string CarBuy(Request& r);
  std::string MoneyConvert(Request& r);
  std::string VipBuy(Request& r);
  std::string EnergyRestore(Request& r);
  std::string MatchmakingAdd(Request& r);
  std::string MatchmakingRemove(Request& r);
  std::string RoomJoin(Request& r);
  std::string RoomLeave(Request& r);
  std::string RoomBroadcast(Request& r);
  std::string RoomEvent(Request& r);
  std::string GameReady(Request& r);
  std::string GameFinish(Request& r);
  std::string GameSetOwner(Request& r);
  std::string LeaderboardGet(Request& r);
  std::string LeaderboardPlace(Request& r);
  std::string BadgeGet(Request& r);
  std::string Chat(Request& r);
  std::string Clan(Request& r);
  std::string DebugGiveStuff(Request& r);
  std::string DebugGiveChests(Request& r);
  std::string DebugResponse(Request& r);

  // Timers settle before anything of an account is read or changed: energy
  // regeneration, part installs and upgrades (chest unlocks read their end).
  void Settle(std::int64_t account, std::int64_t now);
  bool VipActive(std::int64_t account, std::int64_t now);
  std::int32_t EnergyMax(std::int64_t account, std::int64_t now);
  // Spends one energy point; false when there is none.
  bool SpendEnergy(std::int64_t account, std::int64_t now);
  int ChestSlots(std::int64_t account, std::int64_t now);
  // Takes `amount` of a currency key; false (nothing taken) when short.
  bool Spend(std::int64_t account, const char* key, std::int64_t amount);
  void Credit(std::int64_t account, const char* key, std::int64_t amount);
  // Rolls a Chests row's contents and credits them: {type "chest", id,
  // rewards, softMoney, hardMoney}.
  server_client::TrelkObjectPtr GrantChest(std::int64_t account, std::int32_t chestItem);
  std::vector<std::int32_t> PartItems(std::int32_t car, std::int32_t grade) const;
  std::int32_t Roll(std::int32_t lo, std::int32_t hi);
  std::int32_t DrawCar(const std::vector<DirectorRow>& rows);

  struct Place {
    // 0 for a bot place.
    std::int64_t account = 0;
    std::int32_t carID = 0;
    std::int64_t queuedTs = 0;
    bool joined = false, ready = false, left = false, finished = false;
    // Gone from the race's realtime room (only after it was in).
    bool realtimeGone = false;
    std::int32_t place = 0, time = 0, points = 0;
    // The member's admission to the realtime room.
    std::string ticket;
    // Left here or in the realtime room.
    bool Gone() const { return left || realtimeGone; }
  };
  struct Room {
    std::int32_t id = 0, trackID = 0;
    std::int64_t createdTs = 0, startedTs = 0;
    std::int64_t owner = 0;
    bool started = false;
    // Real players first, then the bots (bot k is place index real + k - 1).
    std::vector<Place> places;
    int realCount = 0, finishes = 0;
  };
  struct QueueEntry {
    std::int64_t account = 0;
    std::int32_t carID = 0, trackID = 0, maxTime = 1;
    std::int64_t since = 0;
  };
  void LeaveChat(std::int64_t account);
  // The room a realtime room's name stands for; nullptr when none.
  Room* RoomNamed(const std::string& realtimeName);
  // Whether a reported race time agrees with the server's clock.
  bool TimeAgrees(const Room& room, std::int32_t timeMs, std::int64_t now) const;
  // A member leaves its room; pushes "room.left", or "room.dead" when the
  // room had not formed yet, and closes a room without real members.
  void LeaveRoom(std::int64_t account, std::vector<Push>& pushes);
  void KillRoom(std::int32_t room, std::vector<Push>& pushes);
  void LeaveQueue(std::int64_t account);
  server_client::TrelkObjectPtr MemberMap(const Room& room, const Place& place, bool joinForm);
  std::vector<Outgoing> Deliver(std::vector<Push>& pushes);
  // Credits an own finish and pushes its chest form and level-ups.
  void CreditRace(std::int64_t account, const Room& room, std::int32_t place, std::int32_t points, std::int64_t now,
                  Effects& fx);
  std::int64_t BoardRun(const std::string& board, std::int64_t now, std::int64_t* start, std::int64_t* end) const;
  std::string BoardInfo(std::int64_t account);

  std::int64_t NewAccount(std::int64_t now);
  // Level-ups from the account's stored exp, each credited and pushed.
  void RaiseLevel(std::int64_t account, Effects& fx);
  // A "set"/"inc"/"dec" of one client-writable key; the stored value in
  // `stored`.
  std::string WriteAttribute(std::int64_t account, const server_client::TrelkValue* key,
                             const server_client::TrelkValue* val, const std::string& action,
                             server_client::TrelkValue& stored);
  std::int64_t OtherAccount(const server_client::TrelkObject& in, std::int64_t self, std::string& code);
  bool CredentialMatches(std::int64_t account, const std::string& password);
  // The window as of `now`, started anew once it has run out.
  FailureWindow& Current(FailureWindow& w, std::int64_t now) const;
  // Holds the answer by the failures counted so far and checks the password;
  // a wrong one is counted in every window that applies.
  bool CheckPassword(Request& r, std::int64_t account, const std::string& password);
  // A login that names no account, counted like a wrong password.
  std::string UnknownLoginFailed(Request& r, const std::string& login);
  void HoldFor(Request& r, int failures);
  void AppendExits(std::int64_t account, const std::vector<LogicExit>& exits, Effects& fx);
  void Log(const std::string& type, std::int32_t id, const std::string& code, double ms,
           const server_client::TrelkObject& data);

  ServerSettings settings_;
  const DesignTables& tables_;
  Clock clock_;
  LogSink log_;
  Database db_;
  AccountStore store_;
  LogicTrees logic_;
  GameVariables vars_;
  std::mt19937_64 random_;
  std::string connectionPrefix_;
  std::map<SessionId, Session> sessions_;
  std::map<std::int64_t, SessionId> online_;
  // Wrong passwords by account and by login that names no account.
  std::map<std::int64_t, FailureWindow> failedLogins_;
  std::map<std::string, FailureWindow, std::less<>> failedUnknownLogins_;
  // Registrations by source address.
  std::map<std::string, FailureWindow, std::less<>> registrationsByAddress_;
  std::vector<QueueEntry> queue_;
  std::map<std::int32_t, Room> rooms_;
  std::map<std::int64_t, std::int32_t> roomOf_;
  std::int32_t nextRoomId_ = 0;
  // Upgrade ends by account: the client asks nothing when its countdown
  // ends, so the server tells it to refresh.
  std::multimap<std::int64_t, std::int64_t> upgradeEnds_;
  // Chat channel members by channel, each member's channel, and the last
  // lines of each channel; a channel goes with its last member.
  std::map<std::int32_t, std::vector<std::int64_t>> chatMembers_;
  std::map<std::int64_t, std::int32_t> chatChannelOf_;
  std::map<std::int32_t, std::vector<server_client::TrelkObjectPtr>> chatLines_;
  std::mutex faultsMutex_;
  FaultHooks faults_;
};

}  // namespace game_server
