#pragma once

// What a game server instance is told at start. Secrets (client key, social
// secret) come from here, never from the source.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace game_server {

struct ServerSettings {
  std::string listenHost = "127.0.0.1";
  // 0 lets the system pick a free port.
  std::uint16_t port = 0;
  // ":memory:" for a private in-memory database.
  std::string dbPath = ":memory:";
  bool fullSync = false;
  // version.txt and <Name>.json.gz, as tools/table_pack writes them.
  std::filesystem::path tablesDir;
  std::string clientKey;
  // Chest models the client has (its chest imageIDs run 1..this).
  int chestModels = 4;
  // Signs the tokens of the social-login stand-in ("/social/" routes) and
  // verifies them in the account messages; empty refuses every social token
  // and turns the stand-in off.
  std::string socialSecret;
  // The one player the stand-in logs in.
  std::string socialUserId = "social-player-1";
  // Seeds the generator of reward rolls, so tests are deterministic.
  std::uint64_t seed = 1;
  // Test mode answers the "debug.*" actions; live mode refuses them.
  bool testMode = false;
  // Rewarded ads credited per account, kind and day at most.
  int maxAdsPerDay = 50;
  // A search waits maxTime times this before bots fill the free places.
  std::int64_t matchWaitSeconds = 5;
  // A room forms at once when this many players of one track wait (1 to 4).
  int matchPlayers = 4;
  // A room whose members have not all joined by then, or whose race has not
  // ended by then, is dead.
  std::int64_t roomJoinSeconds = 30;
  std::int64_t raceSeconds = 900;
  // Race times above this are refused.
  std::int32_t maxRaceTimeMs = 15 * 60 * 1000;
  // Leaderboard runs are 7, 30 and 90 of these long.
  std::int64_t leaderboardDaySeconds = 86400;
  // Experience a tutorial finish may add at most.
  std::int32_t tutorialExpCap = 200;
  // Larger WebSocket messages close the connection.
  std::size_t maxMessageBytes = 1u << 20;
  // The realtime room hub's WebSocket: its path on this port, its message
  // limit and how much may wait for a connection that reads too slowly.
  std::string realtimePath = "/realtime";
  std::size_t maxRealtimeMessageBytes = 1u << 20;
  std::size_t maxRealtimeQueuedBytes = 8u << 20;
  // The main endpoint's answers a connection has not read yet: above the
  // first, nothing more is read from it until it catches up; above the
  // second it is closed.
  std::size_t readPauseBytes = 1u << 20;
  std::size_t maxQueuedBytes = 8u << 20;
  int maxRegistrationsPerConnection = 5;
  // Registrations from one source address within the window; generous, so
  // tests and a few local players never meet it.
  int maxRegistrationsPerAddress = 200;
  std::int64_t registrationWindowSeconds = 600;
  int maxLoginAttemptsPerConnection = 20;
  // Wrong passwords are counted within this window, per account, per
  // connection and per unknown login; past a few, answers come later and
  // later (never refused: the owner still gets in).
  std::int64_t failedLoginWindowSeconds = 300;
};

}  // namespace game_server
