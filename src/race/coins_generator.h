#pragma once

#include <optional>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "race/block_map.h"

namespace race {

// Lays a block's coins out in rows on one of its spawn points.
class CoinsGenerator final : public platform::engine::Component {
 public:
  // Spawn-point groups named after the exit connector ("1", "2"); their
  // children are alternative spawn points.
  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> _spawnPoints;
  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> _coins;

  // Master: the coin records of `count` coins on the group of the block's
  // exit connector (InitBlock has run), all on one drawn spawn point.
  std::vector<BMCoinModel> SetupCoins(int count);
  // Every client: takes the coins from the pool and places them.
  void GenerateCoins(const std::optional<std::vector<BMCoinModel>>& settings,
                     const std::optional<TrackObjectData>& data, int cols);
  void SetCoinPosition(const TrackObjectData& data, platform::engine::GameObject* group);
  void ReturnCoins();

  platform::engine::GameObject* Group(std::string_view name) const;
};

}  // namespace race
