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

  // Calls f(id) for every id whose box meets `b`; an id in several cells
  // may come more than once.
  template <class F>
  void Query(const Bounds& b, F&& f) const {
    const Entry q = MakeEntry(0, b);
    auto visit = [&](const std::vector<Entry>& list) {
      for (const Entry& e : list)
        if (e.lo[0] <= q.hi[0] && q.lo[0] <= e.hi[0] && e.lo[2] <= q.hi[2] && q.lo[2] <= e.hi[2] &&
            e.lo[1] <= q.hi[1] && q.lo[1] <= e.hi[1])
          f(e.id);
    };
    visit(oversize_);
    const Cells c = Span(b);
    if (c.oversize) {
      for (const auto& [key, list] : cells_) visit(list);
      return;
    }
    for (int x = c.x0; x <= c.x1; ++x)
      for (int z = c.z0; z <= c.z1; ++z) {
        auto it = cells_.find(Key(x, z));
        if (it != cells_.end()) visit(it->second);
      }
  }

 private:
  // The box is kept beside the id so that a query rejects without looking
  // anything up.
  struct Entry {
    std::uint32_t id;
    float lo[3], hi[3];
  };
  static Entry MakeEntry(std::uint32_t id, const Bounds& b) {
    const engine::Vector3 lo = b.Min(), hi = b.Max();
    return {id, {lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
  }

  // A collider wider than this many cells is kept in one list that every
  // query visits.
  static constexpr int kMaxCells = 64;

  static std::uint64_t Key(int x, int z) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
           static_cast<std::uint32_t>(z);
  }
  Cells Span(const Bounds& b) const;

  float inv_;
  std::unordered_map<std::uint64_t, std::vector<Entry>> cells_;
  std::vector<Entry> oversize_;
};

}  // namespace platform::physics::detail
