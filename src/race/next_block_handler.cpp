#include "race/next_block_handler.h"

#include "platform/physics/collider.h"
#include "race/block_controller.h"
#include "race/race_context.h"

namespace race {

void NextBlockHandler::OnTriggerEnter(platform::physics::Collider& other) {
  // Only a car's body counts: its side triggers reach past the seam between
  // two blocks and would enter the block behind again after the one ahead.
  if (other.IsTrigger()) return;
  OnTriggerEnter(other.GetGameObject());
}

void NextBlockHandler::OnTriggerEnter(platform::engine::GameObject* other) {
  BlockController* block = _blockController.Get();
  if (!other || !block) return;
  const bool local = other->CompareTag("LocalPlayer");
  if (local) block->HasCrossedByUser = true;
  if (!local && !other->CompareTag("RemotePlayer") && !other->CompareTag("Bot")) return;
  ITrackCar* car = other->GetComponentInParent<ITrackCar>(true);
  if (!car) return;
  auto allowSwitch = [&] {
    if (!local) return;
    if (RaceContext* scene = car->Race(); scene && scene->allowLookTargetSwitch) scene->allowLookTargetSwitch();
  };
  if (block->GetGameObject()->Name() == "StartingBlock" && car->Position() == 0) {
    allowSwitch();
    car->Position() += 1;
  }
  if (car->BlockToRespawn().Get() != block) {
    car->Position() += 1;
    allowSwitch();
  }
  car->BlockToRespawn() = platform::engine::WeakRef<BlockController>(block);
}

}  // namespace race
