#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/event.h"

namespace race {

// The game-server side of a race: the room events and the state the race
// flow checks before reporting. The race scene gives its components one;
// without one (the tutorial, headless runs) nothing is sent.
class IRaceServerLink {
 public:
  virtual ~IRaceServerLink() = default;
  virtual bool Connected() const = 0;
  virtual bool RoomJoined() const = 0;
  // The signed-in user's game-server id.
  virtual std::int32_t UserId() const = 0;
  virtual void GameReady() = 0;
  // targetID 0 for the player's own finish; time in milliseconds.
  virtual void GameFinish(std::int32_t targetID, std::int32_t time, std::int32_t points) = 0;
  virtual void GameSetOwner() = 0;
  virtual void Leave() = 0;
  virtual void SetUserAttr(const std::string& key, std::int64_t value) = 0;
  // The room's death notice (errorCode) and a racer leaving (errorCode,
  // userID). Every owner in the race's scenes keeps its own connection.
  platform::engine::Event<const std::string&> RoomDead;
  platform::engine::Event<const std::string&, std::int32_t> UserLeft;
};

}  // namespace race
