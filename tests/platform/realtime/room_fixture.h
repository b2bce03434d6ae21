/*
 * Gives each test a hub, a frame driver and as many clients as it asks for, each paired with a
 * recorder of its callbacks. Requests are answered over later frames, so a test issues one, calls
 * RunUntil with a condition on the recorder or client, and then checks the outcome. The helpers
 * build on each other: Room uses Connected, which uses AddClient. The fixture owns the clients,
 * and the references handed out last until members_ is cleared.
 */
#pragma once

// Several realtime clients of one hub in one engine, stepped by a fake clock.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "support/engine_driver.h"

namespace realtime_test {

namespace rt = platform::realtime;
namespace en = platform::engine;

// Records every callback of one client as short lines ("joined", "event 3 from 1").
class Recorder : public rt::RealtimeCallbacks {
 public:
  std::vector<std::string> lines;
  std::vector<rt::EventData> events;
  // Each entry holds just the keys of one update, not the room's full properties.
  std::vector<rt::Properties> roomChanges;
  // The first of each pair is the actor number of the player whose properties changed.
  std::vector<std::pair<int, rt::Properties>> playerChanges;

  void OnClientStateChanged(rt::ClientState, rt::ClientState current) override {
    states.push_back(current);
  }
  void OnConnectedToMaster() override { lines.push_back("connected"); }
  void OnDisconnected(rt::DisconnectCause cause) override {
    lines.push_back("disconnected " + std::string(rt::ToString(cause)));
  }
  void OnCreatedRoom() override { lines.push_back("created"); }
  // Error codes are written as numbers, so a test looks for a line such as "join failed 32758".
  void OnCreateRoomFailed(rt::ErrorCode code, const std::string&) override {
    lines.push_back("create failed " + std::to_string(static_cast<int>(code)));
  }
  void OnJoinedRoom() override { lines.push_back("joined"); }
  void OnJoinRoomFailed(rt::ErrorCode code, const std::string&) override {
    lines.push_back("join failed " + std::to_string(static_cast<int>(code)));
  }
  void OnJoinRandomFailed(rt::ErrorCode code, const std::string&) override {
    lines.push_back("random failed " + std::to_string(static_cast<int>(code)));
  }
  void OnLeftRoom() override { lines.push_back("left"); }
  void OnPlayerEnteredRoom(const rt::Player& p) override {
    lines.push_back("entered " + std::to_string(p.actorNumber));
  }
  void OnPlayerLeftRoom(const rt::Player& p) override {
    lines.push_back("gone " + std::to_string(p.actorNumber));
  }
  void OnMasterClientSwitched(const rt::Player& p) override {
    lines.push_back("master " + std::to_string(p.actorNumber));
  }
  void OnRoomPropertiesUpdate(const rt::Properties& changed) override { roomChanges.push_back(changed); }
  void OnPlayerPropertiesUpdate(const rt::Player& p, const rt::Properties& changed) override {
    playerChanges.emplace_back(p.actorNumber, changed);
  }
  void OnEvent(const rt::EventData& e) override { events.push_back(e); }

  // Matches a whole line anywhere in the history. A line from an earlier step still counts, so a
  // test waiting for a repeat must compare the size or the last line instead.
  bool Has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  std::vector<int> EventCodes() const {
    std::vector<int> out;
    for (const auto& e : events) out.push_back(e.code);
    return out;
  }
  std::vector<rt::ClientState> states;
};

struct Member {
  std::unique_ptr<rt::IRealtimeClient> client;
  Recorder rec;
  // Lets x->Op() reach the client while x.rec reaches the recorder. Through a Member* it has to be
  // x->client->Op().
  rt::IRealtimeClient* operator->() { return client.get(); }
};

// Members of one room; m[i] is a Member&, so m[i]->Op() reaches its client.
struct Members {
  // Points into the fixture's members_ and owns nothing.
  std::vector<Member*> list;
  Member& operator[](std::size_t i) const { return *list[i]; }
  std::size_t size() const { return list.size(); }
  auto begin() const { return list.begin(); }
  auto end() const { return list.end(); }
};

class RoomFixture : public ::testing::Test {
 protected:
  // Needs driver_ to be built already, which its place before hub_ among the fields ensures.
  RoomFixture() : hub_(HubOptionsFor(driver_)) {}

  static rt::HubOptions HubOptionsFor(test_support::EngineDriver& d) {
    rt::HubOptions o;
    o.clock = &d.Clock();
    o.encodeRecords = true;  // every record crosses as bytes
    return o;
  }

  // The clients were created with a pointer to the hub, so they go while it still stands.
  ~RoomFixture() override { members_.clear(); }

  // Each Member sits behind a unique_ptr, so its address, and that of the recorder registered with
  // the client, stays put as the vector grows. The recorder is attached before any connect and so
  // misses nothing.
  Member& AddClient(const std::string& nick, double latency = 0.0) {
    auto m = std::make_unique<Member>();
    rt::ClientOptions o;
    o.clock = &driver_.Clock();
    o.nickName = nick;
    o.latencySeconds = latency;
    m->client = rt::CreateClient(&hub_, o);
    m->client->AddCallbackTarget(&m->rec);
    members_.push_back(std::move(m));
    return *members_.back();
  }

  // Steps frames until `done` holds (at most `maxFrames`).
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 600) {
    // The condition is tested before each frame and once more after the last, so one that already
    // holds costs no frame.
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      driver_.Frame();
    }
    return done();
  }
  void Frames(int n) { driver_.Frames(n); }

  Member& Connected(const std::string& nick, double latency = 0.0) {
    Member& m = AddClient(nick, latency);
    m->ConnectUsingSettings();
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // failure is recorded and the test runs on.
    EXPECT_TRUE(RunUntil([&] { return m.rec.Has("connected"); }));
    return m;
  }
  // A room named "race" with `count` members, the first one its creator.
  Members Room(int count, rt::RoomOptions options = {}, double latency = 0.0) {
    Members out;
    // Each member is inside before the next one asks, so member i gets actor number i + 1 and m[0]
    // is the master.
    for (int i = 0; i < count; ++i) {
      Member& m = Connected("p" + std::to_string(i + 1), latency);
      if (i == 0) m->CreateRoom("race", options);
      else m->JoinRoom("race");
      EXPECT_TRUE(RunUntil([&] { return m->InRoom(); })) << "member " << i;
      out.list.push_back(&m);
    }
    // Everyone has heard of everyone.
    EXPECT_TRUE(RunUntil([&] {
      for (Member* m : out)
        if (static_cast<int>(m->client->PlayerList().size()) != count) return false;
      return true;
    }));
    return out;
  }

  test_support::EngineDriver driver_;
  rt::RoomHub hub_;
  std::vector<std::unique_ptr<Member>> members_;
};

}  // namespace realtime_test
