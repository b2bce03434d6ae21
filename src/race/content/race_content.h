#pragma once

#include <string_view>
#include <vector>

#include "platform/engine/game_object.h"
#include "race/road.h"

namespace race {
class LevelGenerator;
class PoolManager;
class BlockController;
class RaceContext;
class TrackBlockDisabler;
class TrackVisualController;
}  // namespace race

namespace race::content {

// Template names of the minimal content set.
inline constexpr std::string_view kCorner = "BlockCommonCornerA";
inline constexpr std::string_view kPreFinishNS = "BlockPreFinishNS";
inline constexpr std::string_view kPreFinishEW = "BlockPreFinishEW";
inline constexpr std::string_view kFinishNS = "FinishBlockNS";
inline constexpr std::string_view kFinishEW = "FinishBlockEW";

// Registers every race template (blocks, visuals, coin, props, obstacle,
// skin decorations) with the current engine's resources by its path.
void RegisterRaceContent();

// The track objects of the race scene: the pool, the starting and finish
// blocks, the join pivot, the culling, the skin controller and the
// generator wired to them, and the scene's race context that knows the
// generator and culling and is known to the finish lines. The generator
// starts on the next frame.
struct TrackScene {
  RaceContext* context = nullptr;
  PoolManager* pool = nullptr;
  BlockController* startingBlock = nullptr;
  std::vector<BlockController*> finishBlocks;
  TrackBlockDisabler* disabler = nullptr;
  TrackVisualController* visuals = nullptr;
  LevelGenerator* generator = nullptr;
};
// `startGenerator` false leaves the generator's object inactive, for callers
// that drive its steps themselves.
TrackScene BuildTrackScene(bool startGenerator = true);

// Scene objects built in code (not templates).
BlockController* BuildStartingBlock();
BlockController* BuildFinishBlock(std::string_view name);

}  // namespace race::content
