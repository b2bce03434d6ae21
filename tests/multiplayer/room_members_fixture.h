#pragma once

// Clients of one in-process hub, stepped by the fake clock, that meet in the
// room "race": the first member creates it and is its master.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/event_controller.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "support/engine_driver.h"

namespace multiplayer_test {

namespace rt = platform::realtime;

class RoomMembersTest : public ::testing::Test {
 protected:
  RoomMembersTest() : hub_(Options(driver_)) {}
  // A subclass destroys what points at the clients first, in its own destructor.
  ~RoomMembersTest() override {
    clients_.clear();
    core::EventController::RemoveAll();
  }

  static rt::HubOptions Options(test_support::EngineDriver& d) {
    rt::HubOptions o;
    o.clock = &d.Clock();
    return o;
  }
  bool RunUntil(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames && !done(); ++i) driver_.Frame();
    return done();
  }
  // `setup` runs on the new client before it connects.
  rt::IRealtimeClient* Member(const std::function<void(rt::IRealtimeClient&)>& setup = {}) {
    rt::ClientOptions o;
    o.clock = &driver_.Clock();
    clients_.push_back(rt::CreateClient(&hub_, o));
    rt::IRealtimeClient* c = clients_.back().get();
    if (setup) setup(*c);
    c->ConnectUsingSettings();
    EXPECT_TRUE(RunUntil([&] { return c->IsConnectedAndReady(); }));
    if (clients_.size() == 1) c->CreateRoom("race", {});
    else c->JoinRoom("race");
    EXPECT_TRUE(RunUntil([&] { return c->InRoom(); }));
    return c;
  }

  test_support::EngineDriver driver_;
  rt::RoomHub hub_;
  std::vector<std::unique_ptr<rt::IRealtimeClient>> clients_;
};

}  // namespace multiplayer_test
