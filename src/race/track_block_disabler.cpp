/*
 * Switches the meshes of track blocks on and off by their distance to the cars. VisibilityPass
 * collects the points whose state could change, using an index sorted by x, and ChangeBlockState
 * applies each result and keeps the list of drawn blocks. A block's crossed flag affects both the
 * distance used and the changes allowed, and a respawn clears it for a while.
 */
#include "race/track_block_disabler.h"

#include <algorithm>

#include "platform/render/mesh_renderer.h"
#include "race/block_controller.h"

namespace race {

using platform::engine::Transform;
using platform::engine::Vector3;
using platform::render::MeshRenderer;

namespace {
BlockController* BlockOf(Transform* point) {
  Transform* parent = point ? point->Parent() : nullptr;
  return parent ? parent->GetGameObject()->GetComponent<BlockController>() : nullptr;
}
}  // namespace

void TrackBlockDisabler::IndexPoints() {
  byX_.clear();
  blocks_.clear();
  at_.clear();
  for (std::size_t i = 0; i < CalculatingPoints.size(); ++i) {
    Transform* point = CalculatingPoints[i].Get();
    blocks_.emplace_back(BlockOf(point));
    at_.push_back(point ? point->Position() : Vector3::zero());
    // A missing point keeps its place in the other two lists, so their indices still match, but it
    // cannot be found by x.
    if (point) byX_.push_back({at_.back().x, static_cast<int>(i)});
  }
  std::sort(byX_.begin(), byX_.end(), [](const Indexed& a, const Indexed& b) { return a.x < b.x; });
}

void TrackBlockDisabler::VisibilityPass() {
  if (!Players || CalculatingPoints.empty()) return;
  // A gone car ends the pass before any block's result is applied.
  cars_.clear();
  for (const auto& carRef : *Players) {
    Transform* car = carRef.Get();
    if (!car) return;
    cars_.push_back({car->Position(), car->Tag().find("Bot") != std::string::npos});
  }
  // Positions are cached and read again only when the number of points changes, so points are
  // taken to stay where they are.
  if (blocks_.size() != CalculatingPoints.size()) IndexPoints();
  // Only blocks within reach of a car, drawn ones, and ones never looked at
  // can change; every other stays hidden, so it is not looked at.
  const float reach = static_cast<float>(std::max(forwardDisableDistance, backwardDisableDistance));
  candidates_.assign(drawn_.begin(), drawn_.end());
  for (std::size_t i = RenderStates.size(); i < CalculatingPoints.size(); ++i) candidates_.push_back(static_cast<int>(i));
  for (const Car& car : cars_) {
    auto from = std::lower_bound(byX_.begin(), byX_.end(), car.at.x - reach,
                                 [](const Indexed& p, float x) { return p.x < x; });
    for (auto it = from; it != byX_.end() && it->x <= car.at.x + reach; ++it) candidates_.push_back(it->index);
  }
  // A block can be drawn and near several cars, hence the removal of duplicates. Rising order also
  // makes RenderStates grow by one entry at a time.
  std::sort(candidates_.begin(), candidates_.end());
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  for (int ind : candidates_) {
    const auto i = static_cast<std::size_t>(ind);
    Transform* point = CalculatingPoints[i].Get();
    if (!point) return;
    BlockController* block = blocks_[i].Get();
    const bool crossed = block && block->HasCrossedByUser;
    const Vector3& at = at_[i];
    bool visible = false;
    for (const Car& car : cars_) {
      const bool backward = crossed || car.bot;
      const float limit = static_cast<float>(backward ? backwardDisableDistance : forwardDisableDistance);
      if (Vector3::Distance(at, car.at) < limit) visible = true;
    }
    ChangeBlockState(point->Parent(), visible, ind, crossed);
  }
}

void TrackBlockDisabler::ChangeBlockState(Transform* block, bool state, int ind, bool crossedByUser) {
  const auto i = static_cast<std::size_t>(ind);
  if (i < RenderStates.size()) {
    // A crossed block does not come back on while its flag is set.
    if (state && crossedByUser) return;
    // A drawn block stays on until it has been crossed, however far away the cars are.
    if (!state && !crossedByUser && RenderStates[i]) return;
    if (RenderStates[i] == state) return;
  } else {
    RenderStates.resize(i + 1, state);
  }
  if (block)
    for (MeshRenderer* r : block->GetGameObject()->GetComponentsInChildren<MeshRenderer>(false)) r->SetEnabled(state);
  RenderStates[i] = state;
  // Keeps the list sorted and free of duplicates, which the binary search needs.
  auto at = std::lower_bound(drawn_.begin(), drawn_.end(), ind);
  if (state && (at == drawn_.end() || *at != ind)) drawn_.insert(at, ind);
  if (!state && at != drawn_.end() && *at == ind) drawn_.erase(at);
}

void TrackBlockDisabler::SetCrossed(int index, bool crossed) {
  if (index < 0 || index >= static_cast<int>(CalculatingPoints.size())) return;
  // Looks the block up directly, as blocks_ may not be filled before the first pass.
  if (BlockController* b = BlockOf(CalculatingPoints[static_cast<std::size_t>(index)].Get()))
    b->HasCrossedByUser = crossed;
}

void TrackBlockDisabler::OnUserRespawn(int blockId) {
  // Clearing the flag on this block and the one before lets both be drawn again.
  SetCrossed(blockId, false);
  if (blockId - 1 >= 0) SetCrossed(blockId - 1, false);
  // An earlier wait must not set flags in the middle of the new four seconds.
  if (fixRoutine.IsRunning()) StopCoroutine(fixRoutine);
  fixRoutine = StartCoroutine(FixRespawnWork(blockId));
}

platform::engine::Routine TrackBlockDisabler::FixRespawnWork(int blockId) {
  co_await platform::engine::WaitForSecondsRealtime{4.0f};
  SetCrossed(blockId, true);
  if (blockId - 1 >= 0) SetCrossed(blockId - 1, true);
}

}  // namespace race
