#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "protocol_client.h"

namespace game_server::testing {

// A number from a reply as a whole number, -1 when it is none.
inline std::int64_t AsInt(const server_client::TrelkValue& v) {
  std::int64_t out = -1;
  v.TryConvert(out);
  return out;
}

// True once `done` holds; false when it has not within the bound. For what
// the server's own thread does in its own time.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// A server on loopback with an in-memory database, a clock the test sets and
// its log lines kept.
class GameServerTest : public ::testing::Test {
 protected:
  GameServerTest() : GameServerTest(TestSettings()) {}
  explicit GameServerTest(ServerSettings settings)
      : server(std::move(settings), [this] { return now.load(); }, log.Sink()) {
    server.Start();
  }

  std::unique_ptr<ProtocolClient> Connect(const std::string& target = "/") {
    return std::make_unique<ProtocolClient>(server.Port(), target);
  }

  std::atomic<std::int64_t> now{1'800'000'000};
  LogLines log;
  GameServer server;
};

}  // namespace game_server::testing
