#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/vector3.h"
#include "race/track_data.h"

namespace race {

class TrafficController;

// The moving waypoint a traffic car chases along its lane.
class TrafficCarTarget final : public platform::engine::Component {
 public:
  float Speed = 1.0f;
  // Sideways offset along the sample normal (towards the road's middle).
  float _margin = 0.0f;
  platform::engine::Vector3 _curentTargetPos;
  platform::engine::Vector3 _normal;
  int _targetInd = 0;
  TrafficSideType _side = TrafficSideType::RIGHT;
  // Found in the scene by Init when not set before.
  platform::engine::WeakRef<TrafficController> _trafficController;
  bool IsWayEnded = false;

  void Init(int targetInd, TrafficSideType side);
  // Takes sample `ind` as the current one; the waypoint does not move.
  void SetTargetByInd(int ind);
  // Moves on to the next sample, or marks the lane's end.
  void SetNextTarget();
  void OnWayEnd() { IsWayEnded = true; }
};

}  // namespace race
