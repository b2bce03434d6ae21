#pragma once

// A game-server stand-in on loopback: a real WebSocket server that decodes
// every binary frame as a MessagePack map and answers through a responder.
// By default it accepts "user.login" with "ok" and a connection id, and
// leaves everything else unanswered.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/clock.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_object.h"
#include "support/engine_driver.h"
#include "support/wait_limit.h"
#include "support/ws_test_server.h"

namespace test_support {

inline std::vector<std::uint8_t> Encode(const server_client::TrelkObject& map) {
  return server_client::MessagePackSerializer::Serialize(map);
}

// An incoming envelope as the server writes it.
inline std::vector<std::uint8_t> Reply(const std::string& type, const std::string& error_code, std::int32_t id,
                                       server_client::TrelkObjectPtr data = nullptr) {
  server_client::TrelkObject m;
  m.Set("t", type);
  m.Set("errorCode", error_code);
  m.Set("id", id);
  if (data) m.Set("data", data);
  return Encode(m);
}

class GameServerPeer {
 public:
  using Responder = std::function<void(const server_client::TrelkObject& message,
                                       const std::function<void(std::vector<std::uint8_t>)>& reply)>;

  explicit GameServerPeer(WsTestServer::Mode mode = WsTestServer::Mode::Normal) : server_(mode) {
    // `server_` is the last member, so its thread stops before the state
    // the hook uses goes away.
    server_.SetFrameHook([this](const WsTestServer::Frame& frame, const auto& reply) {
      server_client::TrelkObjectPtr message;
      try {
        message = server_client::MessagePackDeserializer::Parse(frame.bytes).AsObject();
      } catch (...) {
      }
      if (!message) return;
      // The responder runs under the lock, so whatever it records is visible
      // to a test that has seen the message in Messages().
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
      if (responder_) responder_(*message, reply);
    });
    SetResponder([](const server_client::TrelkObject& m, const auto& reply) {
      if (m.SafeGetValue<std::string>("t", "") == "user.login") {
        auto data = std::make_shared<server_client::TrelkObject>();
        data->Set("connectionID", "c-1");
        data->Set("name", "Racer");
        reply(Reply("user.login", "ok", m.SafeGetValue<std::int32_t>("id", 0), data));
      }
    });
  }

  WsTestServer& Server() { return server_; }
  std::string Url() const { return server_.Url(); }

  void SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  std::vector<server_client::TrelkObjectPtr> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Waits in real time (bounded) until `count` messages have been decoded.
  bool WaitForMessages(std::size_t count, std::chrono::milliseconds limit = kWaitLimit) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (Messages().size() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::vector<server_client::TrelkObjectPtr> MessagesOfType(const std::string& type) const {
    std::vector<server_client::TrelkObjectPtr> out;
    for (auto& m : Messages())
      if (m->SafeGetValue<std::string>("t", "") == type) out.push_back(m);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<server_client::TrelkObjectPtr> messages_;
  Responder responder_;
  WsTestServer server_;
};

// Sets the client's configuration afresh: this client key and `peer` as the
// only server.
inline void InitConfigFor(const GameServerPeer& peer, const std::string& client_key) {
  server_client::TrelkConfig::Reset();
  auto urls = std::make_shared<server_client::TrelkList>();
  urls->push_back(peer.Url());
  server_client::TrelkObject config;
  config.Set("client_key", client_key);
  config.Set("server_urls", urls);
  server_client::TrelkConfig::Init(config);
}

// Runs zero-length frames (game time stands still) until `done` holds or a
// real-time limit runs out, letting socket threads deliver meanwhile.
template <class F>
bool PumpUntil(EngineDriver& driver, F done, std::chrono::milliseconds limit = kWaitLimit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    driver.Frame(0.0);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  driver.Frame(0.0);
  return done();
}

}  // namespace test_support
