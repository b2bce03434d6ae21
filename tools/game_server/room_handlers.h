#pragma once

// Matchmaking, race rooms and race results ("matchmaking.*", "room.*"). The
// queue and the rooms live in memory only: after a restart the clients'
// races fail through their room and connection paths.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account_store.h"
#include "design_tables.h"
#include "economy.h"
#include "game_variables.h"
#include "leaderboard_handlers.h"
#include "request.h"
#include "server_settings.h"
#include "sqlite_db.h"

namespace game_server {

class RoomHandlers {
 public:
  RoomHandlers(const ServerSettings& settings, const DesignTables& tables, Database& db, AccountStore& store,
               const GameVariables& vars, Economy& economy, LeaderboardHandlers& leaderboards, const LogSink& log);
  void Register(Dispatch& dispatch);

  // Queued or in a room.
  bool Searching(std::int64_t account) const;
  void LeaveQueue(std::int64_t account);
  // A member leaves its room; pushes "room.left", or "room.dead" when the
  // room had not formed yet, and closes a room without real members.
  void LeaveRoom(std::int64_t account, std::vector<Push>& pushes);
  // Ends the rooms past their time-outs.
  void ExpireRooms(std::int64_t now, std::vector<Push>& pushes);
  // Forms the rooms whose wait is over.
  void FormRooms(std::int64_t now, std::vector<Push>& pushes);

  // The gate of the realtime rooms (GameLogic::AdmitToRealtimeRoom).
  struct RealtimeAdmission {
    std::int64_t account = 0;
    std::string name;
    bool owner = false;
  };
  std::optional<RealtimeAdmission> AdmitToRealtimeRoom(const std::string& room, const std::string& ticket);
  void LeftRealtimeRoom(const std::string& room, std::int64_t account);

 private:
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

  std::string MatchmakingAdd(Request& r);
  std::string MatchmakingRemove(Request& r);
  std::string RoomJoin(Request& r);
  std::string RoomLeave(Request& r);
  std::string RoomBroadcast(Request& r);
  std::string RoomEvent(Request& r);
  std::string GameReady(Request& r);
  std::string GameFinish(Request& r);
  std::string GameSetOwner(Request& r);

  void KillRoom(std::int32_t room, std::vector<Push>& pushes);
  // The room a realtime room's name stands for; nullptr when none.
  Room* RoomNamed(const std::string& realtimeName);
  // Whether a reported race time agrees with the server's clock.
  bool TimeAgrees(const Room& room, std::int32_t timeMs, std::int64_t now) const;
  server_client::TrelkObjectPtr MemberMap(const Room& room, const Place& place, bool joinForm);
  // Credits an own finish and pushes its chest form and level-ups.
  void CreditRace(std::int64_t account, const Room& room, std::int32_t place, std::int32_t points, std::int64_t now,
                  Effects& fx);

  const ServerSettings& settings_;
  const DesignTables& tables_;
  Database& db_;
  AccountStore& store_;
  const GameVariables& vars_;
  Economy& economy_;
  LeaderboardHandlers& leaderboards_;
  const LogSink& log_;
  std::vector<QueueEntry> queue_;
  std::map<std::int32_t, Room> rooms_;
  std::map<std::int64_t, std::int32_t> roomOf_;
  std::int32_t nextRoomId_ = 0;
};

}  // namespace game_server
