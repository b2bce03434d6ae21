#pragma once

#include <optional>
#include <string_view>

namespace server_client {
class TrelkObject;
}

namespace core {

// The player's reward of a race, from the race-finished push that holds "chestID".
struct GameFinishData {
  bool isTempChest = false;       // the chest found no free slot
  int raceLoseConsecutive = 0;    // races lost in a row
  int chestID = 0;                // row of the "Chests" table

  // Read through the message's JSON text: each key fills the field of the
  // same name; other keys are ignored and missing fields keep their default.
  // None when the data holds no "chestID" (a racer's result).
  static std::optional<GameFinishData> FromPush(const server_client::TrelkObject& data);
  // A malformed text gives the defaults.
  static GameFinishData FromJson(std::string_view text);
};

}  // namespace core
