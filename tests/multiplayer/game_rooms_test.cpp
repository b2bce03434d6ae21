// The game's realtime client belongs to the engine that registered the
// race scenes and goes with it.

#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "multiplayer/game_rooms.h"
#include "platform/realtime/realtime_client.h"
#include "support/engine_driver.h"

namespace {

TEST(GameRooms, AnEnginesRealtimeClientGoesWithThatEngine) {
  {
    test_support::EngineDriver driver;
    multiplayer::GameRooms::RegisterScenes();
    ASSERT_NE(multiplayer::GameRooms::Client(), nullptr);
    driver.Frame();
  }
  core::EventController::RemoveAll();
  test_support::EngineDriver driver;
  EXPECT_EQ(multiplayer::GameRooms::Client(), nullptr) << "the earlier engine's client went with it";
  multiplayer::GameRooms::RegisterScenes();
  ASSERT_NE(multiplayer::GameRooms::Client(), nullptr);
  EXPECT_FALSE(multiplayer::GameRooms::Client()->IsConnected());
  driver.Frame();
  core::EventController::RemoveAll();
}

}  // namespace
