/*
 * Passes a trigger contact on as a speed boost to the car above the collider, once the collider's
 * object name and tag show it is a car's front.
 */
#include "race/acceleration.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "race/car_controller.h"

namespace race {

void Acceleration::HandleTrigger(platform::physics::Collider& c) {
  platform::engine::GameObject* go = c.GetGameObject();
  if (go->Name().find("FrontSide") == std::string::npos) return;
  const bool local = go->CompareTag("LocalPlayer");
  if (!local && !go->CompareTag("RemotePlayer") && !go->CompareTag("Bot")) return;
  CarController* car = go->GetComponentInParent<CarController>(true);
  if (!car) return;
  car->ActivateBoost(kBoostMulti);
  // Remote players and bots get the boost but stop short of this call.
  if (local) car->TryIncrementBoost();
}

}  // namespace race
