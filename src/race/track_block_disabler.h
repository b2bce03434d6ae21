#pragma once

#include <optional>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace race {

class BlockController;

// Keeps only the blocks near the tracked cars drawn: a block ahead is drawn
// once a car comes within the forward distance and stays drawn until the
// local car has entered it; an entered block is hidden beyond the backward
// distance and never drawn again. Blocks stay active throughout.
class TrackBlockDisabler final : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Transform = platform::engine::Transform;

  std::vector<Ref<Transform>> CalculatingPoints;
  // A list that holds a dead entry ends the pass (a car that has gone).
  std::optional<std::vector<Ref<Transform>>> Players;
  int forwardDisableDistance = 220;
  int backwardDisableDistance = 70;
  std::vector<bool> RenderStates;
  platform::engine::RoutineHandle fixRoutine;

  void VisibilityPass();
  void ChangeBlockState(Transform* block, bool state, int ind, bool crossedByUser);
  void OnUserRespawn(int blockId);
  platform::engine::Routine FixRespawnWork(int blockId);

 protected:
  void Update() override { VisibilityPass(); }

 private:
  void SetCrossed(int index, bool crossed);
  // The points sorted along x, with their blocks and positions, made again
  // when points are added: blocks stand still once laid out.
  void IndexPoints();
  struct Indexed {
    float x = 0.0f;
    int index = 0;
  };
  std::vector<Indexed> byX_;
  std::vector<Ref<BlockController>> blocks_;
  std::vector<platform::engine::Vector3> at_;  // the points' positions
  std::vector<int> drawn_;  // indices whose stored state is drawn, ascending
  std::vector<int> candidates_;
  struct Car {
    platform::engine::Vector3 at;
    bool bot = false;
  };
  std::vector<Car> cars_;
};

}  // namespace race
