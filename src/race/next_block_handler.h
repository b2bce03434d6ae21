#pragma once

#include <functional>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/physics/collision.h"

namespace race {

class BlockController;

// What a block's entry trigger needs of a car: its block count and the block
// it respawns on. The race car implements it.
class ITrackCar {
 public:
  virtual ~ITrackCar() = default;
  virtual int& Position() = 0;
  virtual platform::engine::WeakRef<BlockController>& BlockToRespawn() = 0;
};

// The entry trigger of a block: tells each car which block it is on.
class NextBlockHandler final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  platform::engine::WeakRef<BlockController> _blockController;
  // Lets the race camera move on to the next look target (set by the scene).
  std::function<void()> _cameraAnchor;

  bool IsBlockPassed = false;
  bool IsBlockMarked = false;

  // A collider of `other` entered the block's trigger.
  void OnTriggerEnter(platform::engine::GameObject* other);
  void OnTriggerEnter(platform::physics::Collider& other) override;
};

}  // namespace race
