/*
 * Turns trigger contacts of one side of a car into effects on that car. HandleContact first asks
 * who owns the car on the network: the owning client handles props itself and passes touches of
 * other cars to CarContact, while other clients only report bumps of traffic cars. CarContact
 * marks hard hits in a shake flag, which HandleContact then sends to the scene for the local
 * player's car. Object names and tags choose the branches, so renaming an object changes how it
 * collides.
 */
#include "race/side_detection.h"

#include <cmath>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/realtime/network_view.h"
#include "race/car_controller.h"
#include "race/i_car.h"
#include "race/obstacle_handler.h"
#include "race/race_context.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::Log;
using platform::engine::Transform;
using platform::engine::Vector3;

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

enum class Heading { Same, Crossing, Other };

}  // namespace

ICar* SideDetection::Car() const {
  if (CarController* car = _carController.Get()) return car;
  return dynamic_cast<ICar*>(_trafficCarController.Get());
}

void SideDetection::Start() {
  if (!_norvanView) _norvanView = GetComponentInParent<platform::realtime::NetworkView>(true);
  if (!_obstacleHandler) _obstacleHandler = GetComponentInParent<ObstacleHandler>(true);
}

void SideDetection::HandleContact(platform::physics::Collider& c) {
  platform::realtime::NetworkView* view = _norvanView.Get();
  // Covers a contact that comes before Start has filled the reference.
  if (!view) view = GetComponentInParent<platform::realtime::NetworkView>(true);
  if (!view) return;
  GameObject* other = c.GetGameObject();
  const std::string& otherName = other->Name();
  if (!view->IsMine()) {
    if (Contains(otherName, "Side") && !_carController && _trafficCarController) {
      Log::Error("FAKE Traffic BUMP");
      if (auto* traffic = dynamic_cast<ITrafficCar*>(_trafficCarController.Get())) traffic->OnNotMasterBump();
    }
    return;
  }
  ICar* car = Car();
  if (!car) return;
  bool shake = false;
  const std::string& side = GetGameObject()->Name();
  if (other->CompareTag("Dynamic")) {
    if (ObstacleHandler* handler = _obstacleHandler.Get()) handler->MoveObject(other->GetTransform());
    // An exact match, so "RoadBarrier", which contains this word, still reaches its own branch
    // below.
    if (otherName == "Barrier") {
      // The push follows the barrier's own right axis, reversed, and not the point of contact, so
      // the way a barrier is turned in the scene decides where cars are sent.
      const Vector3 n = -other->GetTransform()->Right().Normalized();
      if (side == "FrontSide") {
        if (car->GetDriftForSideDetection() > 0.0f) {
          car->GetBarrierImpact(n, 0.85f);
        } else {
          car->BarrierCollide(17.0f);
          // A frontal hit without drift changes the acceleration only for a while; the routine
          // restores the default.
          StartCoroutine(ResetAcceleration());
          shake = true;
        }
      } else if (side == "RightSide" || side == "LeftSide") {
        // A touch with the back has no effect. Only names outside the four sides are logged.
        car->GetBarrierImpact(n, 0.85f);
      } else if (side != "BackSide") {
        Log::Error("SideError for side=" + side);
      }
    } else if (Contains(otherName, "RoadCone")) {
      car->ObstacleCollide(0.9f);
    } else if (Contains(otherName, "RoadBarrier")) {
      car->ObstacleCollide(0.65f);
    }
  } else if (Contains(otherName, "Side")) {
    CarContact(c, *car, shake);
  }
  // Sent on every contact that gets this far, false included, so a light touch also ends a shake
  // requested earlier.
  Transform* parent = GetTransform()->Parent();
  if (parent && Contains(parent->GetGameObject()->Tag(), "LocalPlayer"))
    if (CarController* own = _carController.Get())
      if (RaceContext* scene = own->context.Get(); scene && scene->setCameraShake) scene->setCameraShake(shake);
}

void SideDetection::CarContact(platform::physics::Collider& c, ICar& car, bool& shake) {
  Transform* root = car.GetTransform();
  if (!root || root->ChildCount() == 0) return;
  // Relies on the car's hierarchy: the body is the root's first child, and the sides hang under
  // the body.
  Transform* ownBody = root->GetChild(0);
  Transform* otherBody = c.GetTransform()->Parent();
  if (!otherBody) return;
  Transform* otherRoot = otherBody->Parent();
  const float dot = Vector3::Dot(ownBody->Forward(), otherBody->Forward());
  // Crossing means within about 14 degrees of a right angle, Same within about 32 degrees of
  // parallel. A head-on meeting has a dot of -1 and so counts as Other.
  const Heading heading = std::fabs(dot) < 0.25f ? Heading::Crossing : dot > 0.85f ? Heading::Same : Heading::Other;
  float sign = 1.0f;
  ITrafficCar* otherTraffic = otherRoot ? otherRoot->GetGameObject()->GetComponent<ITrafficCar>() : nullptr;
  // Plus means the other car is on the right. Traffic tells this by its side type; for other cars
  // the position in this car's local space decides.
  if (otherTraffic) sign = otherTraffic->GetSideType() == TrafficSideType::RIGHT ? 1.0f : -1.0f;
  else if (otherRoot) sign = root->InverseTransformPoint(otherRoot->Position()).x >= 0.0f ? 1.0f : -1.0f;
  const Vector3 R = ownBody->Right();

  // Here the car is a traffic car. Against a race car the push shrinks as the two line up: nothing
  // when parallel, full strength at a right angle.
  if (!_carController) {
    if (otherTraffic) car.ObstacleCollide(0.1f);
    else car.GetImpact(otherBody->Forward() * (1.0f - std::fabs(dot)));
    return;
  }
  const std::string& side = GetGameObject()->Name();
  if (side == "FrontSide") {
    switch (heading) {
      case Heading::Same:
        // The minus pushes away from the other car: with it on the right, sign is 1 and the push
        // goes left.
        car.GetImpact(R * (-sign * 20.0f));
        car.ObstacleCollide(0.95f);
        break;
      case Heading::Crossing:
        car.ObstacleCollide(0.1f);
        shake = true;
        break;
      case Heading::Other: car.ObstacleCollide(0.95f); break;
    }
  } else if (side == "BackSide") {
    switch (heading) {
      case Heading::Same:
        car.GetImpact(R * (-sign * 20.0f));
        // A factor above 1, so being hit from behind speeds the car up.
        car.ObstacleCollide(1.33f);
        break;
      case Heading::Crossing:
        car.GetImpact(R * (-sign * 35.0f));
        car.ObstacleCollide(1.05f);
        shake = true;
        break;
      case Heading::Other:
        car.GetImpact(R * (-sign * 20.0f));
        car.ObstacleCollide(1.1f);
        break;
    }
  } else if (side == "RightSide" || side == "LeftSide") {
    // The push points away from the touched side.
    const Vector3 away = side == "RightSide" ? -R : R;
    switch (heading) {
      case Heading::Same: car.GetImpact(away * 10.0f); break;
      case Heading::Crossing:
        car.ObstacleCollide(1.05f);
        car.GetImpact(away * 35.0f);
        break;
      case Heading::Other:
        car.ObstacleCollide(1.1f);
        car.GetImpact(away * 20.0f);
        break;
    }
  } else {
    Log::Error("SideError for side=" + side);
  }
}

platform::engine::Routine SideDetection::ResetAcceleration() {
  co_await platform::engine::WaitForSecondsRealtime{0.5f};
  // Fetched again after the wait, as the car may be gone by then.
  if (ICar* car = Car()) car->SetDefaultAcceleration();
}

}  // namespace race
