#pragma once

// A uniform grid over the ground plane (x, z) for colliders at rest. Moving
// colliders are not kept in it; each step they look up the cells their swept
// box covers. Internal to the physics layer.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/physics/collider.h"

namespace platform::physics::detail {

class RestingGrid {
 public:
  struct Cells {
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    bool oversize = false;
  };

  explicit RestingGrid(float cellSize = 8.0f) : inv_(1.0f / cellSize) {}

  Cells Insert(std::uint32_t id, const Bounds& b);
  void Erase(std::uint32_t id, const Cells& cells);
  void Clear();

  // Calls f(id) for every id whose cells meet the box; an id may come more
  // than once.
  template <class F>
  void Query(const Bounds& b, F&& f) const {
    for (std::uint32_t id : oversize_) f(id);
    const Cells c = Span(b);
    if (c.oversize) {
      for (const auto& [key, ids] : cells_)
        for (std::uint32_t id : ids) f(id);
      return;
    }
    for (int x = c.x0; x <= c.x1; ++x)
      for (int z = c.z0; z <= c.z1; ++z) {
        auto it = cells_.find(Key(x, z));
        if (it == cells_.end()) continue;
        for (std::uint32_t id : it->second) f(id);
      }
  }

 private:
  // A collider wider than this many cells is kept in one list that every
  // query visits.
  static constexpr int kMaxCells = 64;

  static std::uint64_t Key(int x, int z) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
           static_cast<std::uint32_t>(z);
  }
  Cells Span(const Bounds& b) const;

  float inv_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> oversize_;
};

}  // namespace platform::physics::detail
