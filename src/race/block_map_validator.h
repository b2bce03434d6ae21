#pragma once

#include <string>
#include <vector>

#include "race/block_map.h"

namespace race {

class BlockController;

// What a received block map may name: the pooled block templates (by pool
// name), the finish blocks and the starting block.
struct TrackCatalog {
  struct Entry {
    std::string name;  // the name a map carries
    const BlockController* block = nullptr;
  };
  const BlockController* startingBlock = nullptr;
  std::vector<Entry> blocks;
  std::vector<Entry> finishBlocks;

  const BlockController* Block(std::string_view name) const;
  const BlockController* Finish(std::string_view name) const;
};

// A map from another client is checked whole before anything is built from
// it: known names only (the finish last), keys 0..N+1, connectors and coin
// spawn points that exist, bounded numbers. The master's own maps pass.
class BlockMapValidator {
 public:
  static constexpr int kMaxBlocks = 300;
  static constexpr int kMaxCoinsPerBlock = 64;
  // With the blocks' own records this keeps the largest map well inside the
  // hand-over's chunk limit.
  static constexpr int kMaxCoinsPerMap = 2048;
  static constexpr float kMaxOffset = 100.0f;
  static constexpr float kMaxTrafficMultiplier = 10.0f;

  // Empty when the map can be laid out, else why not.
  static std::string Check(const BlocksMap& map, const TrackCatalog& catalog);
};

}  // namespace race
