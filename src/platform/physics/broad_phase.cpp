/*
 * Sorts boxes into square cells of the x-z plane. Span turns a box into a range of cells, Insert
 * stores a copy of the entry in each cell of that range and returns the range, and Erase needs
 * that same range back to find the copies. Boxes too wide or too far out go to one separate list
 * instead.
 */
#include "platform/physics/broad_phase.h"

#include <algorithm>
#include <cmath>

namespace platform::physics::detail {

RestingGrid::Cells RestingGrid::Span(const Bounds& b) const {
  const engine::Vector3 lo = b.Min(), hi = b.Max();
  const float fx0 = std::floor(lo.x * inv_), fx1 = std::floor(hi.x * inv_);
  const float fz0 = std::floor(lo.z * inv_), fz1 = std::floor(hi.z * inv_);
  Cells c;
  // Far out, infinite or not a number: too wide for cells.
  if (!(fx1 - fx0 < kMaxCells) || !(fz1 - fz0 < kMaxCells) || !(std::fabs(fx0) < 1e8f) ||
      !(std::fabs(fz0) < 1e8f) || !(std::fabs(fx1) < 1e8f) || !(std::fabs(fz1) < 1e8f) ||
      (fx1 - fx0 + 1) * (fz1 - fz0 + 1) > kMaxCells) {
    c.oversize = true;
    return c;
  }
  // With the default cell size of 8, a box from x = -1 to x = 9 gives floor(-0.125) = -1 and
  // floor(1.125) = 1, so it covers three columns.
  c.x0 = static_cast<int>(fx0);
  c.x1 = static_cast<int>(fx1);
  c.z0 = static_cast<int>(fz0);
  c.z1 = static_cast<int>(fz1);
  return c;
}

RestingGrid::Cells RestingGrid::Insert(std::uint32_t id, const Bounds& b) {
  const Cells c = Span(b);
  const Entry e = MakeEntry(id, b);
  if (c.oversize) {
    oversize_.push_back(e);
    return c;
  }
  for (int x = c.x0; x <= c.x1; ++x)
    for (int z = c.z0; z <= c.z1; ++z) cells_[Key(x, z)].push_back(e);
  return c;
}

void RestingGrid::Erase(std::uint32_t id, const Cells& c) {
  auto drop = [id](std::vector<Entry>& list) {
    auto it = std::find_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; });
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
  };
  if (c.oversize) {
    drop(oversize_);
    return;
  }
  for (int x = c.x0; x <= c.x1; ++x)
    for (int z = c.z0; z <= c.z1; ++z) {
      auto it = cells_.find(Key(x, z));
      if (it == cells_.end()) continue;
      drop(it->second);
    }
}

void RestingGrid::Clear() {
  cells_.clear();
  oversize_.clear();
}

}  // namespace platform::physics::detail
