#pragma once

// Test-only faults, set through the server's in-process API; no network
// control interface exists in play. They sit between the network and the
// logic, so the request path knows nothing of them: an answer refused,
// withheld, dropped, doubled or misnumbered is made here.

#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "game_logic.h"

namespace game_server {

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

class FaultTransport {
 public:
  explicit FaultTransport(GameLogic& logic) : logic_(logic) {}

  // A frame on its way to the logic, and the answers on their way back.
  std::vector<Outgoing> OnFrame(SessionId session, std::span<const std::uint8_t> bytes, bool binary);

  // Thread-safe: tests change the faults while the server runs.
  void Edit(const std::function<void(FaultHooks&)>& edit);
  FaultHooks Current();

 private:
  GameLogic& logic_;
  std::mutex mutex_;
  FaultHooks faults_;
};

}  // namespace game_server
