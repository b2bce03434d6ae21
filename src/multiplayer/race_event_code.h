/*
 * Numbers the race's events explicitly, each value fitting in one byte.
 */
#pragma once

#include <cstdint>

namespace multiplayer {

enum class RaceEventCode : std::uint8_t {
  TrackMap = 0,
  RaceStart = 1,
  PlayerReady = 2,
  Standings = 3,
  PlayerFinished = 4,
  CoinTaken = 5,
  NewMaster = 6,
  TrackPart = 7,
};

}  // namespace multiplayer
