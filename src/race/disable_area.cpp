/*
 * Drops a car off the track when its front trigger enters the strip: the body is released to
 * gravity, the car's effects are stopped and a respawn is requested over the network. IsCarFront
 * decides what counts as a car's front and serves the finish line as well.
 */
#include "race/disable_area.h"

#include <string>

#include "core/player_prefs_helper.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/network_view.h"
#include "race/car_animator.h"
#include "race/car_controller.h"
#include "services/analytic_core.h"

namespace race {

using platform::physics::RigidbodyConstraints;

bool IsCarFront(const platform::physics::Collider& c) {
  const platform::engine::GameObject* go = c.GetGameObject();
  // Traffic vans also have a child named FrontSide, but their builder gives it no car tag, so the
  // tag test below is what keeps them out.
  if (go->Name().find("FrontSide") == std::string::npos) return false;
  return go->CompareTag("RemotePlayer") || go->CompareTag("LocalPlayer") || go->CompareTag("Bot") ||
         go->CompareTag("Finish");
}

void DisableArea::HandleTrigger(platform::physics::Collider& c) {
  if (!IsCarFront(c)) return;
  platform::engine::GameObject* go = c.GetGameObject();
  CarController* car = go->GetComponentInParent<CarController>(true);
  // The flag works as a latch: a car that touches another strip while it falls is ignored, so one
  // fall sends one respawn request.
  if (!car || car->IsCarFallingDown) return;
  car->IsCarFallingDown = true;
  if (auto* body = car->_rigidbody.Get()) {
    // Rotation about X stays free so the car can tip as it drops. Clearing the velocity stops it
    // from flying on with its racing speed.
    body->SetConstraints(RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ);
    body->SetUseGravity(true);
    body->SetVelocity(platform::engine::Vector3::zero());
  }
  car->SkidMarksOff();
  if (auto* anim = car->_anim.Get()) anim->SetEnabled(false);
  // The fall direction comes from the strip and not from the car, so the strip's orientation in
  // the scene matters.
  car->DirectionToFall = GetTransform()->Forward();
  if (auto* view = car->GetComponent<platform::realtime::NetworkView>())
    view->RPC("Respawn", platform::realtime::RpcTarget::AllViaServer);
  if (go->CompareTag("LocalPlayer") && core::PlayerPrefsHelper::GetInt("tutor", 1) == 1) {
    platform::engine::Log::Error("CastTutorialFall + " + go->Name());
    if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastTutorialFall();
  }
}

}  // namespace race
