/*
 * Walks a block map from start to finish against the catalog and returns the reason for the first
 * mismatch. The map's size and keys are checked first, because the walk fetches entries by number.
 * Each step then resolves the entry's template and tests its connectors, numbers and named spawn
 * points against it. The previous template is carried along, since an entry names both the exit on
 * the block before it and the entrance on its own.
 */
#include "race/block_map_validator.h"

#include <cmath>

#include "race/block_controller.h"
#include "race/coins_generator.h"
#include "race/guid.h"
#include "race/obstacle_generator.h"
#include "race/pool_manager.h"

namespace race {

namespace {

// A null block counts as having no connector, so a catalog without a starting block fails at entry
// 1.
bool HasConnector(const BlockController* b, int index) { return b && b->ConnectorWithIndex(index) != nullptr; }

// NaN and infinities fail; the limit itself passes on both sides.
bool FiniteWithin(float v, float limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

// An absent record passes, as the finish block carries none.
std::string CheckObjectData(const std::optional<TrackObjectData>& d, const char* what) {
  if (!d) return {};
  if (!FiniteWithin(d->x, BlockMapValidator::kMaxOffset) || !FiniteWithin(d->y, BlockMapValidator::kMaxOffset))
    return std::string(what) + " offset out of range";
  if (d->rows < 0 || d->rows > BlockMapValidator::kMaxCoinsPerBlock || d->cols < 0 ||
      d->cols > BlockMapValidator::kMaxCoinsPerBlock)
    return std::string(what) + " rows or cols out of range";
  return {};
}

// A name with a slash is refused, so the lookup is given a plain child name and not a path.
bool HasChild(const platform::engine::GameObject* group, std::string_view name) {
  return group && !name.empty() && name.find('/') == std::string_view::npos && group->GetTransform()->Find(name);
}

// Expects a non-null block, which Check has ensured by the time it calls this.
std::string CheckCoins(const BMBlockModel& b, const BlockController* block) {
  if (!b.coinsSettings) return {};
  const auto& coins = *b.coinsSettings;
  if (static_cast<int>(coins.size()) > BlockMapValidator::kMaxCoinsPerBlock) return "too many coins";
  // An empty list passes before the columns are looked at, so coinCols may stay 0 when there are
  // no coins.
  if (coins.empty()) return {};
  if (b.coinCols < 1 || b.coinCols > BlockMapValidator::kMaxCoinsPerBlock) return "coin columns out of range";
  const CoinsGenerator* gen = block->GetComponent<CoinsGenerator>();
  if (!gen) return "coins on a block without coin spawn points";
  for (const BMCoinModel& c : coins) {
    const platform::engine::GameObject* group = gen->Group(c.spParentName);
    if (!group || !HasChild(group, c.spName)) return "a coin names a spawn point the block lacks";
    // The upper bound is 2 * 64, so 128 is the last position accepted.
    if (c.position < 0 || c.position > 2 * BlockMapValidator::kMaxCoinsPerBlock) return "a coin position is out of range";
    if (!IsGuidText(c.guid)) return "a coin identity is malformed";
  }
  return {};
}

std::string CheckObstacle(const BMBlockModel& b, const BlockController* block) {
  if (!b.obstacleSettings) return {};
  const BMObstacleModel& o = *b.obstacleSettings;
  // The name alone decides both the pool list and the spawn groups: "Static" means near points,
  // anything else far points.
  const bool isStatic = o.obstacleName.find("Static") != std::string::npos;
  const auto type = isStatic ? PoolManager::ListType::StaticObstaclesType : PoolManager::ListType::MovingObstaclesType;
  if (!PoolManager::IsKnownName(type, o.obstacleName)) return "an unknown obstacle";
  const ObstacleGenerator* gen = block->GetComponent<ObstacleGenerator>();
  if (!gen) return "an obstacle on a block without obstacle spawn points";
  const auto* group = ObstacleGenerator::GroupNamed(
      isStatic ? gen->_obstacleNearSpawnPoints : gen->_obstacleFarSpawnPoints, o.spParentName);
  // HasChild accepts a null group, so an unknown parent name ends with this same reason.
  if (!HasChild(group, o.spName)) return "an obstacle names a spawn point the block lacks";
  if (!IsGuidText(o.guid)) return "an obstacle identity is malformed";
  return {};
}

}  // namespace

// The first entry with the name wins. Its block may itself be null, which the caller treats like
// an unknown name.
const BlockController* TrackCatalog::Block(std::string_view name) const {
  for (const Entry& e : blocks)
    if (e.name == name) return e.block;
  return nullptr;
}

const BlockController* TrackCatalog::Finish(std::string_view name) const {
  for (const Entry& e : finishBlocks)
    if (e.name == name) return e.block;
  return nullptr;
}

std::string BlockMapValidator::Check(const BlocksMap& map, const TrackCatalog& catalog) {
  if (map.size() < 2) return "the map has no finish";
  // The two extra entries are the empty one at key 0 and the finish, so 302 is the largest size
  // allowed.
  if (static_cast<int>(map.size()) > kMaxBlocks + 2) return "the map has too many blocks";
  int expected = 0;
  // Keys come in ascending order, so a counter finds any gap: 0, 1, 3 fails where 2 is expected. A
  // negative first key fails at once. After this, map.at cannot throw in the walk below.
  for (const auto& [key, block] : map)
    if (key != expected++) return "the keys do not run 0..N+1";
  if (map.begin()->second) return "entry 0 is not empty";
  const int last = static_cast<int>(map.size()) - 1;
  const BlockController* previous = catalog.startingBlock;
  std::size_t coins = 0;
  for (int i = 1; i <= last; ++i) {
    const auto& entry = map.at(i);
    const std::string where = " at entry " + std::to_string(i);
    if (!entry) return "an empty entry" + where;
    const BMBlockModel& b = *entry;
    // The last key is looked up among the finish blocks alone, earlier keys among the pooled
    // blocks alone.
    const BlockController* block = i == last ? catalog.Finish(b.name) : catalog.Block(b.name);
    if (!block) return (i == last ? "not a finish block" : "an unknown block") + where;
    // The current connection point belongs to the previous block, the next one to this block;
    // swapping them would test the wrong templates.
    if (!HasConnector(previous, b.currentConnectionPoint)) return "an exit connector that does not exist" + where;
    if (!HasConnector(block, b.nextConnectionPoint)) return "an entry connector that does not exist" + where;
    if (b.trafficCarSide != TrafficSideType::RIGHT && b.trafficCarSide != TrafficSideType::LEFT)
      return "a traffic side out of range" + where;
    if (!std::isfinite(b.trafficCarSpeedMultiplayer) || b.trafficCarSpeedMultiplayer < 0.0f ||
        b.trafficCarSpeedMultiplayer > kMaxTrafficMultiplier)
      return "a traffic multiplier out of range" + where;
    // All four checks run before the loop starts, so the block has to be known by now. If several
    // fail, the first in this order is reported.
    for (std::string reason : {CheckObjectData(b.bostSettings, "boost pad"),
                               CheckObjectData(b.coinPositionSettings, "coin group"), CheckCoins(b, block),
                               CheckObstacle(b, block)})
      if (!reason.empty()) return reason + where;
    if (b.coinsSettings) coins += b.coinsSettings->size();
    // The per-block limit does not imply this one: 32 blocks of 64 coins reach exactly 2048 and
    // pass, a 33rd fails.
    if (coins > static_cast<std::size_t>(kMaxCoinsPerMap)) return "too many coins on the track" + where;
    previous = block;
  }
  return {};
}

}  // namespace race
