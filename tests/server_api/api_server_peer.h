#pragma once

// A game server on loopback for the API tests, answering through a per-type
// reply table, and a fixture that drives a real communicator at it with a
// fake-clock engine.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server_api/trelk_api.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_object.h"
#include "support/engine_driver.h"
#include "support/game_server_peer.h"

namespace server_api::testing {

// The reply to one request: its error code and data (none: no "data" key).
struct CannedReply {
  std::string errorCode = "ok";
  server_client::TrelkObjectPtr data;
};

// The shared game-server peer with a per-type reply table: "user.login" is
// accepted, every other type answered as set by Answer() or left unanswered.
// "action.run" and "room.event" are looked up by "type/actionID" first.
class ApiServerPeer {
 public:
  ApiServerPeer() {
    peer_.SetResponder([this](const server_client::TrelkObject& m, const auto& reply) {
      std::string type = m.SafeGetString("t", "");
      std::int32_t id = m.SafeGetValue<std::int32_t>("id", 0);
      std::optional<CannedReply> canned;
      if (type == "user.login") {
        canned = CannedReply{"ok", std::make_shared<server_client::TrelkObject>(
                                       server_client::TrelkObject{{"connectionID", "c-1"}, {"name", "Racer"}})};
      } else {
        std::lock_guard lock(mutex_);
        auto it = replies_.end();
        if (server_client::TrelkObjectPtr data = m["data"].AsObject(); data && data->ContainsKey("actionID"))
          it = replies_.find(type + "/" + data->SafeGetString("actionID", ""));
        if (it == replies_.end()) it = replies_.find(type);
        if (it != replies_.end()) canned = it->second;
      }
      if (canned) reply(test_support::Reply(type, canned->errorCode, id, canned->data));
    });
  }

  std::string Url() const { return peer_.Url(); }
  const test_support::GameServerPeer& Peer() const { return peer_; }

  // Answers every later request of `type` this way (unanswered otherwise).
  void Answer(const std::string& type, CannedReply reply) {
    std::lock_guard lock(mutex_);
    replies_[type] = std::move(reply);
  }
  void Answer(const std::string& type, const std::string& error_code, const std::string& data_json) {
    Answer(type, CannedReply{error_code, server_client::TrelkObject::FromJSONString(data_json)});
  }

  // Sends a push (id 0) to every open connection; no "data" key when
  // `data_json` is empty.
  void Push(const std::string& type, const std::string& error_code, const std::string& data_json = "") {
    peer_.Server().SendBinary(test_support::Reply(
        type, error_code, 0, data_json.empty() ? nullptr : server_client::TrelkObject::FromJSONString(data_json)));
  }

  // The "data" of every request of `type` received so far, in order.
  std::vector<server_client::TrelkObjectPtr> Requests(const std::string& type) const {
    std::vector<server_client::TrelkObjectPtr> out;
    for (const auto& m : peer_.MessagesOfType(type)) out.push_back((*m)["data"].AsObject());
    return out;
  }

 private:
  // The reply table comes before the peer, so the peer's server thread
  // stops before the table it reads goes away.
  mutable std::mutex mutex_;
  std::map<std::string, CannedReply> replies_;
  test_support::GameServerPeer peer_;
};

using test_support::PumpUntil;

// A communicator pointed at the peer, with a login that is a plain
// "user.login" (the account flow is not what these tests are about).
class ApiConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::InitConfigFor(peer.Peer(), "client-key-for-tests");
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

// Logged in over the peer, with the API's modules set up.
class ApiModuleTest : public ApiConnectionTest {
 protected:
  void SetUp() override {
    ApiConnectionTest::SetUp();
    TrelkApi::Initialize();
    Connect();
  }
  void TearDown() override {
    TrelkApi::Dispose();
    ApiConnectionTest::TearDown();
  }
};

}  // namespace server_api::testing
