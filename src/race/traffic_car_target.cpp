/*
 * Walks a waypoint along one lane's curve samples, which the traffic controller supplies. On the
 * left lane the sample normal is negated, so a positive margin shifts the waypoint the opposite
 * way.
 */
#include "race/traffic_car_target.h"

#include "platform/engine/transform.h"
#include "race/traffic_controller.h"

namespace race {

void TrafficCarTarget::Init(int targetInd, TrafficSideType side) {
  if (!_trafficController) _trafficController = TrafficController::ForClient(nullptr);
  _targetInd = targetInd;
  _side = side;
  IsWayEnded = false;
  SetTargetByInd(targetInd);
}

void TrafficCarTarget::SetTargetByInd(int ind) {
  TrafficController* c = _trafficController.Get();
  if (!c || !c->IsPointExist(ind, _side)) return;
  _curentTargetPos = c->GetPoint(ind, _side);
  _normal = c->GetPointNormal(ind, _side);
  if (_side == TrafficSideType::LEFT) _normal = -_normal;
}

// The index advances even past the end: from the last of 12 samples it goes to 12, IsWayEnded is
// set and the waypoint stays put.
void TrafficCarTarget::SetNextTarget() {
  TrafficController* c = _trafficController.Get();
  _targetInd += 1;
  if (!c || !c->IsPointExist(_targetInd, _side)) {
    IsWayEnded = true;
    return;
  }
  _curentTargetPos = c->GetPoint(_targetInd, _side);
  _normal = c->GetPointNormal(_targetInd, _side);
  if (_side == TrafficSideType::LEFT) _normal = -_normal;
  GetTransform()->SetPosition(_curentTargetPos + _normal * _margin);
}

}  // namespace race
