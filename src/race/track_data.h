#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/vector3.h"

namespace race {

// Lane of a traffic car; values travel in the block map.
enum class TrafficSideType { RIGHT = 0, LEFT = 1 };

// Placement of a block's coins or boost pad.
struct TrackObjectData {
  bool state = true;
  float x = 0.0f;
  float y = 0.0f;
  int rows = 0;
  int cols = 0;

  friend bool operator==(const TrackObjectData&, const TrackObjectData&) = default;
};

struct TrafficData {
  bool state = true;
  int stateType = 0;
  bool rightSide = false;
  int sideType = 0;
  float speed = 0.0f;
};

// What the next block must be.
struct LevelGenerationNode {
  std::vector<int> width;
  std::vector<std::string> mods;
  TrackObjectData expData;
  TrackObjectData accelData;
  TrafficData trafficData;
  int barriers = -1;
  int blocker = 0;
  int cones = 0;
  bool barriersState = false;
  bool blockerState = false;
  bool conesState = false;
  int enabled = 0;
};

// One variant of a track.
struct LevelGenerationData {
  std::vector<LevelGenerationNode> trackNodes;

  // Fills defaults, resolves every three-valued switch and drops disabled
  // nodes. Draws from the engine's shared generator.
  void Fix();
  // 1: false, 3: true, 2: a fair draw, anything else false.
  static void SetElementState(int type, bool& state);
};

// A description document: the variants of one track.
struct LevelGenerationRoot {
  std::vector<LevelGenerationData> tracks;
};

// One traffic car for the traffic controller; never serialised.
struct TrafficCarSpawnData {
  TrafficCarSpawnData() = default;
  TrafficCarSpawnData(platform::engine::Vector3 spawnPoint_, TrafficSideType side_, float speedMultiplayer_)
      : speedMultiplayer(speedMultiplayer_), spawnPoint(spawnPoint_), side(side_) {}

  float speedMultiplayer = 0.0f;
  platform::engine::Vector3 spawnPoint;
  TrafficSideType side = TrafficSideType::RIGHT;
};

// Readers of description documents. Fields match by name; absent keys keep
// the construction values; unknown keys are ignored. A value of the wrong
// kind, or text that is not JSON, gives nullopt (logged).
std::optional<LevelGenerationRoot> ParseLevelGenerationRoot(std::string_view text);
std::optional<LevelGenerationRoot> ReadLevelGenerationRoot(const nlohmann::json& json);
std::optional<LevelGenerationData> ParseLevelGenerationData(std::string_view text);
std::optional<LevelGenerationData> ReadLevelGenerationData(const nlohmann::json& json);

nlohmann::ordered_json ToJson(const TrackObjectData& data);
// Fills `out` from the members present; false when a member has the wrong kind.
bool FromJson(const nlohmann::json& json, TrackObjectData& out);
// The resolved variant as JSON, for logs.
nlohmann::ordered_json ToJson(const LevelGenerationData& data);

}  // namespace race
