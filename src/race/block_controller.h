#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "race/block_connector_controller.h"
#include "race/track_data.h"
#include "race/turn.h"

namespace race {

class NextBlockHandler;

// One track block: two numbered connectors, the exit chosen from the entry,
// the corner's turn, respawn points per start slot, the boost pads and look
// targets of both travel directions, traffic lane roots and the switched
// props (barriers, blocker, cones).
class BlockController final : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using GameObject = platform::engine::GameObject;
  using Transform = platform::engine::Transform;

  // Set on the template.
  std::vector<Ref<BlockConnectorController>> _blockConnectors;
  std::vector<Ref<GameObject>> _leftSpawningPoints;
  std::vector<Ref<GameObject>> _rightSpawningPoints;
  std::vector<Ref<GameObject>> _accelerationPoints;
  std::vector<Ref<GameObject>> _lookTargetPoints;
  Ref<Transform> _splineRoot1;
  Ref<Transform> _splineRoot2;
  Ref<GameObject> _blocker;
  Ref<GameObject> _cones;
  Ref<GameObject> _batchRoot;
  // A template outside the block, copied under _barrierParent.
  const platform::engine::Prefab* _barriers = nullptr;
  Ref<Transform> _barrierParent;
  std::string _rows;
  int _startingPoint = 0;

  // Run-time state.
  bool BarriersState = true;
  bool BlockerState = false;
  bool ConesState = false;
  bool HasCrossedByUser = false;
  std::optional<TrackObjectData> BoostData;
  Ref<Transform> LookTarget;
  Ref<BlockConnectorController> NextConnector;
  race::Turn Turn = race::Turn::Left;

  int StartingPoint() const { return _startingPoint; }
  void SetStartingPoint(int index) { _startingPoint = index; }
  const std::string& Rows() const { return _rows; }
  std::vector<BlockConnectorController*> BlockConnectors() const;
  std::vector<GameObject*> LeftSpawnPoints() const;
  std::vector<GameObject*> RightSpawnPoints() const;
  Transform* SplineRoot1() const { return _splineRoot1.Get(); }
  Transform* SplineRoot2() const { return _splineRoot2.Get(); }
  void SetSplineRoot1(Transform* t) { _splineRoot1 = t; }
  void SetSplineRoot2(Transform* t) { _splineRoot2 = t; }
  // Where a car of this start slot respawns on this block (nullptr if none).
  GameObject* RespawnPoint(int slot) const;
  // The copy of the barriers made by the current activation.
  GameObject* InstantiatedBarriers() const { return _instantiatedBarriers.Get(); }
  NextBlockHandler* Handler() const { return _nextBlockHandler.Get(); }

  // 1 when entered through connector 1, else 0: selects the pad and look
  // target of the travel direction.
  int DirectionIndex() const { return _startingPoint == 1 ? 1 : 0; }
  // The connector with this index, or nullptr.
  BlockConnectorController* ConnectorWithIndex(int index) const;

  // Sets the turn and the exit connector (2 when entered through 1, else 1).
  void InitBlock(race::Turn turn);
  // Moves the active boost pad by BoostData's offsets.
  void SetBoostPos();

  // The object name without the copy suffix.
  std::string BaseName() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void LoadVisual(const std::string& baseName);

  Ref<NextBlockHandler> _nextBlockHandler;
  Ref<GameObject> _instantiatedBarriers;
};

}  // namespace race
