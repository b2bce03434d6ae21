#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "race/track_data.h"

namespace race {

// One coin of a block, shared by every client through the block map.
struct BMCoinModel {
  int position = 0;
  std::string spParentName;
  std::string spName;
  std::string guid;

  friend bool operator==(const BMCoinModel&, const BMCoinModel&) = default;
};

// One pooled obstacle of a block (no generated map carries one).
struct BMObstacleModel {
  std::string obstacleName;
  std::string spParentName;
  std::string spName;
  std::string guid;

  friend bool operator==(const BMObstacleModel&, const BMObstacleModel&) = default;
};

// One placed block.
struct BMBlockModel {
  std::string name;
  int nextConnectionPoint = 0;
  int currentConnectionPoint = 0;
  std::optional<BMObstacleModel> obstacleSettings;
  std::optional<std::vector<BMCoinModel>> coinsSettings;
  // Null until the generator copies the node's data (the finish keeps null).
  std::optional<TrackObjectData> bostSettings;
  std::optional<TrackObjectData> coinPositionSettings;
  bool barriersNewState = true;
  bool blockerNewState = false;
  bool conesNewState = false;
  int barriersState = 3;
  int blockerState = 1;
  int conesState = 1;
  int coinCols = 0;
  bool trafficCarState = false;
  TrafficSideType trafficCarSide = TrafficSideType::RIGHT;
  float trafficCarSpeedMultiplayer = 0.0f;

  friend bool operator==(const BMBlockModel&, const BMBlockModel&) = default;
};

// Key 0 holds no record (the starting block), keys 1..N the built blocks,
// key N+1 the finish.
using BlocksMap = std::map<int, std::optional<BMBlockModel>>;

// The wire form: one object with members "0", "1", ... in key order, every
// record's fields in declared order, nulls written.
std::string BlocksMapToJson(const BlocksMap& map);
nlohmann::ordered_json ToJson(const BMBlockModel& block);
// Reads the wire form into fresh records; nullopt (logged) for text that is
// not a map of that form. Says nothing about whether the map can be laid out:
// that is BlockMapValidator's job.
std::optional<BlocksMap> BlocksMapFromJson(std::string_view text);

}  // namespace race
