#pragma once

// A game server on loopback for the API tests: a real WebSocket server that
// decodes each frame as a MessagePack map, accepts "user.login" and answers
// everything else through a per-type reply table. Drives a real communicator
// with a fake-clock engine.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_object.h"
#include "support/engine_driver.h"
#include "support/ws_test_server.h"

namespace server_api::testing {

// The reply to one request: its error code and data (none: no "data" key).
struct CannedReply {
  std::string errorCode = "ok";
  server_client::TrelkObjectPtr data;
};

class ApiServerPeer {
 public:
  ApiServerPeer() {
    server_.SetFrameHook([this](const test_support::WsTestServer::Frame& frame, const auto& reply) {
      server_client::TrelkObjectPtr message;
      try {
        message = server_client::MessagePackDeserializer::Parse(frame.bytes).AsObject();
      } catch (...) {
      }
      if (!message) return;
      std::string type = message->SafeGetString("t", "");
      std::int32_t id = message->SafeGetValue<std::int32_t>("id", 0);
      std::optional<CannedReply> canned;
      {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        if (type == "user.login") {
          canned = CannedReply{"ok", std::make_shared<server_client::TrelkObject>(
                                         server_client::TrelkObject{{"connectionID", "c-1"}, {"name", "Racer"}})};
        } else if (auto it = replies_.find(type); it != replies_.end()) {
          canned = it->second;
        }
      }
      if (!canned) return;
      server_client::TrelkObject envelope;
      envelope.Set("t", type);
      envelope.Set("errorCode", canned->errorCode);
      envelope.Set("id", id);
      if (canned->data) envelope.Set("data", canned->data);
      reply(server_client::MessagePackSerializer::Serialize(envelope));
    });
  }

  std::string Url() const { return server_.Url(); }

  // Answers every later request of `type` this way (unanswered otherwise).
  void Answer(const std::string& type, CannedReply reply) {
    std::lock_guard lock(mutex_);
    replies_[type] = std::move(reply);
  }
  void Answer(const std::string& type, const std::string& error_code, const std::string& data_json) {
    Answer(type, CannedReply{error_code, server_client::TrelkObject::FromJSONString(data_json)});
  }

  // The "data" of every request of `type` received so far, in order.
  std::vector<server_client::TrelkObjectPtr> Requests(const std::string& type) const {
    std::lock_guard lock(mutex_);
    std::vector<server_client::TrelkObjectPtr> out;
    for (const auto& m : messages_)
      if (m->SafeGetString("t", "") == type) out.push_back((*m)["data"].AsObject());
    return out;
  }

 private:
  test_support::WsTestServer server_;
  mutable std::mutex mutex_;
  std::vector<server_client::TrelkObjectPtr> messages_;
  std::map<std::string, CannedReply> replies_;
};

// Runs zero-length frames (game time stands still) until `done` holds or a
// real-time limit runs out, letting the socket threads deliver meanwhile.
template <class F>
bool PumpUntil(test_support::EngineDriver& driver, F done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    driver.Frame(0.0);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  driver.Frame(0.0);
  return done();
}

// A communicator pointed at the peer, with a login that is a plain
// "user.login" (the account flow is not what these tests are about).
class ApiConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_client::TrelkConfig::Reset();
    auto urls = std::make_shared<server_client::TrelkList>();
    urls->push_back(peer.Url());
    server_client::TrelkObject config;
    config.Set("client_key", "client-key-for-tests");
    config.Set("server_urls", urls);
    server_client::TrelkConfig::Init(config);
    communicator = server_client::TrelkCommunicator::Instance();
    ASSERT_NE(communicator, nullptr);
    communicator->RestoreConnectionAttempts = 0;
    communicator->SetAuthorizer([c = communicator](server_client::TrelkCommunicator::AuthResultHandler on_result) {
      c->Client()->SendRequest("user.login", std::make_shared<server_client::TrelkObject>());
      on_result("ok", 1);
    });
  }
  void TearDown() override {
    server_client::TrelkCommunicator::DestroyInstance();
    driver.Frame(0.0);
    server_client::TrelkConfig::Reset();
  }

  void Connect() {
    communicator->StartCommunicator(true);
    ASSERT_TRUE(PumpUntil(driver, [&] { return communicator->LoggedIn(); })) << "login on loopback";
  }
  bool Pump(const std::function<bool()>& done) { return PumpUntil(driver, done); }

  test_support::EngineDriver driver;
  ApiServerPeer peer;
  server_client::TrelkCommunicator* communicator = nullptr;
};

}  // namespace server_api::testing
