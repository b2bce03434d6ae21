#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/color.h"

namespace server_client {
class TrelkObject;
}

namespace race {

// One racer's result, from a race-finished push that holds "place".
struct RaceResult {
  int place = 0;   // 1-based
  int time = 0;    // milliseconds from the racer's start to its finish
  int points = 0;  // coins
  int id = 0;      // game-server user id; bots have negative ids

  // Read through the message's JSON text field by field name; none when the
  // data holds no "place" (the player's reward).
  static std::optional<RaceResult> FromPush(const server_client::TrelkObject& data);
  // A malformed text gives the defaults.
  static RaceResult FromJson(std::string_view text);
};

// The colours of one results-row style.
struct ResultColorPattern {
  platform::engine::Color primary = platform::engine::Color::white();
  platform::engine::Color secondary = platform::engine::Color::white();
  platform::engine::Color frameColor = platform::engine::Color::white();
};

// "mm:ss,fff": whole minutes, seconds and milliseconds of a finish time.
// Computed in 64 bits, so long races keep their minutes; a race of an hour
// or more shows all its minutes (75:00,000). Negative times show as zero.
std::string FormatRaceTime(std::int64_t milliseconds);

}  // namespace race
