#include "race/track_block_disabler.h"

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

void TrackBlockDisabler::VisibilityPass() {
  if (!Players) return;
  for (std::size_t ind = 0; ind < CalculatingPoints.size(); ++ind) {
    Transform* point = CalculatingPoints[ind].Get();
    if (!point) return;
    BlockController* block = BlockOf(point);
    const bool crossed = block && block->HasCrossedByUser;
    bool visible = false;
    for (const auto& carRef : *Players) {
      Transform* car = carRef.Get();
      if (!car) return;
      const bool backward = crossed || car->Tag().find("Bot") != std::string::npos;
      const float limit = static_cast<float>(backward ? backwardDisableDistance : forwardDisableDistance);
      if (Vector3::Distance(point->Position(), car->Position()) < limit) visible = true;
    }
    ChangeBlockState(point->Parent(), visible, static_cast<int>(ind), crossed);
  }
}

void TrackBlockDisabler::ChangeBlockState(Transform* block, bool state, int ind, bool crossedByUser) {
  const auto i = static_cast<std::size_t>(ind);
  if (i < RenderStates.size()) {
    if (state && crossedByUser) return;
    if (!state && !crossedByUser && RenderStates[i]) return;
    if (RenderStates[i] == state) return;
  } else {
    RenderStates.resize(i + 1, state);
  }
  if (block)
    for (MeshRenderer* r : block->GetGameObject()->GetComponentsInChildren<MeshRenderer>(false)) r->SetEnabled(state);
  RenderStates[i] = state;
}

void TrackBlockDisabler::SetCrossed(int index, bool crossed) {
  if (index < 0 || index >= static_cast<int>(CalculatingPoints.size())) return;
  if (BlockController* b = BlockOf(CalculatingPoints[static_cast<std::size_t>(index)].Get()))
    b->HasCrossedByUser = crossed;
}

void TrackBlockDisabler::OnUserRespawn(int blockId) {
  SetCrossed(blockId, false);
  if (blockId - 1 >= 0) SetCrossed(blockId - 1, false);
  if (fixRoutine.IsRunning()) StopCoroutine(fixRoutine);
  fixRoutine = StartCoroutine(FixRespawnWork(blockId));
}

platform::engine::Routine TrackBlockDisabler::FixRespawnWork(int blockId) {
  co_await platform::engine::WaitForSecondsRealtime{4.0f};
  SetCrossed(blockId, true);
  if (blockId - 1 >= 0) SetCrossed(blockId - 1, true);
}

}  // namespace race
