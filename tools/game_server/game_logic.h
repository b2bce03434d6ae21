#pragma once

// The protocol's rules without the network: frames in, replies and pushes
// out. One instance owns the database and all sessions; the network layer
// calls it from one thread, so each connection's messages are handled one at
// a time in arrival order, and every reply goes out before the pushes its
// request caused. Each service's handlers are one group that adds its message
// types to the dispatch table.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "account_handlers.h"
#include "account_store.h"
#include "action_handlers.h"
#include "attribute_handlers.h"
#include "badge_handlers.h"
#include "chat_handlers.h"
#include "clan_handlers.h"
#include "design_tables.h"
#include "economy.h"
#include "game_variables.h"
#include "leaderboard_handlers.h"
#include "logic_handlers.h"
#include "logic_trees.h"
#include "request.h"
#include "room_handlers.h"
#include "server_client/trelk_object.h"
#include "server_settings.h"
#include "sqlite_db.h"
#include "variable_handlers.h"

namespace game_server {

class GameLogic {
 public:
  using Clock = std::function<std::int64_t()>;
  using LogSink = game_server::LogSink;

  GameLogic(const ServerSettings& settings, const DesignTables& tables, Clock clock = {}, LogSink log = {});
  // The dispatch table points into this instance's handler groups.
  GameLogic(const GameLogic&) = delete;
  GameLogic& operator=(const GameLogic&) = delete;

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

  // One line to the server's log.
  void LogLine(const std::string& line) { log_(line); }
  // The line of one answered request (its body masked and cut short).
  void LogRequest(const std::string& type, std::int32_t id, const std::string& code, double ms,
                  const server_client::TrelkObject& data);
  // The server's clock (Unix seconds, or the test's).
  std::int64_t Now() const { return clock_(); }

  // Chat channels that have members.
  std::size_t ChatChannelCount() const { return chat_.ChannelCount(); }

  // The gate of the realtime rooms, which are named after the rooms here
  // ("312528", or "dev_312528" from a game in test mode). A ticket admits
  // the joined member it was issued to, under that account and name; only
  // the room's owner may create it.
  using RealtimeAdmission = RoomHandlers::RealtimeAdmission;
  std::optional<RealtimeAdmission> AdmitToRealtimeRoom(const std::string& room, const std::string& ticket) {
    return rooms_.AdmitToRealtimeRoom(room, ticket);
  }
  // The member is no longer in the realtime room: it left, dropped or fell
  // silent. Ownership may then pass, and the owner reports its finish.
  void LeftRealtimeRoom(const std::string& room, std::int64_t account) { rooms_.LeftRealtimeRoom(room, account); }

  Database& Db() { return db_; }
  AccountStore& Store() { return store_; }
  const GameVariables& Variables() const { return vars_; }

  // The envelope of a reply or push (all four keys, "data" always a map).
  static std::vector<std::uint8_t> Envelope(const std::string& type, const std::string& code, std::int32_t id,
                                            const server_client::TrelkObjectPtr& data);

 private:
  // Checks the envelope's type, body and client key, then runs the handler
  // in one transaction; gives the code. `logged` gets the body for the log.
  std::string Answer(SessionId session, Session& state, const server_client::TrelkObject& message, std::int32_t id,
                     server_client::TrelkObjectPtr& reply, Effects& fx, server_client::TrelkObject& logged);
  void LogIn(SessionId session, Session& state, std::int64_t account, Effects& fx);
  std::vector<Outgoing> Deliver(std::vector<Push>& pushes);

  ServerSettings settings_;
  const DesignTables& tables_;
  Clock clock_;
  LogSink log_;
  Database db_;
  AccountStore store_;
  LogicTrees logic_;
  GameVariables vars_;
  Economy economy_;
  // The handler groups, one per service.
  AccountHandlers accounts_;
  AttributeHandlers attributes_;
  VariableHandlers variables_;
  LogicHandlers logicHandlers_;
  ActionHandlers actions_;
  LeaderboardHandlers leaderboards_;
  RoomHandlers rooms_;
  BadgeHandlers badges_;
  ChatHandlers chat_;
  ClanHandlers clans_;
  Dispatch dispatch_;
  std::map<SessionId, Session> sessions_;
  std::map<std::int64_t, SessionId> online_;
};

}  // namespace game_server
