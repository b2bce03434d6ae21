#pragma once

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/physics/collision.h"

namespace race {

class BlockController;
class RaceContext;

// What a block's entry trigger needs of a car: its block count, the block it
// respawns on and the race scene it runs in (nullptr: none). The race car
// implements it.
class ITrackCar {
 public:
  virtual ~ITrackCar() = default;
  virtual int& Position() = 0;
  virtual platform::engine::WeakRef<BlockController>& BlockToRespawn() = 0;
  virtual RaceContext* Race() = 0;
};

// The entry trigger of a block: tells each car which block it is on, and
// lets the race camera move on when the local car enters a new block
// (through the car's race context, so blocks the pool makes later do too).
class NextBlockHandler final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  platform::engine::WeakRef<BlockController> _blockController;

  bool IsBlockPassed = false;
  bool IsBlockMarked = false;

  // A collider of `other` entered the block's trigger.
  void OnTriggerEnter(platform::engine::GameObject* other);
  void OnTriggerEnter(platform::physics::Collider& other) override;
};

}  // namespace race
