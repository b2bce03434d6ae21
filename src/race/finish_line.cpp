/*
 * Detects cars at the finish and spreads the news in three directions: to the race scene's camera
 * hook, to the local event bus and to the other clients. While enabled, the line also registers
 * itself with the race context.
 */
#include "race/finish_line.h"

#include <string>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/realtime/network_view.h"
#include "platform/realtime/realtime_client.h"
#include "race/car_controller.h"
#include "race/disable_area.h"
#include "race/race_context.h"

namespace race {

namespace rt = platform::realtime;

void FinishLine::OnEnable() {
  if (RaceContext* scene = context.Get()) scene->finishLine = this;
}

void FinishLine::OnDisable() {
  // The entry is cleared only if it still names this line, so switching off an old line does not
  // erase one enabled after it.
  if (RaceContext* scene = context.Get(); scene && scene->finishLine.Get() == this) scene->finishLine = {};
}

void FinishLine::HandleTrigger(platform::physics::Collider& c) {
  platform::engine::Transform* parent = c.GetTransform()->Parent();
  // The search starts at the collider's parent, so a collider without a parent is never taken for
  // a car.
  CarController* car = parent ? parent->GetGameObject()->GetComponentInParent<CarController>(true) : nullptr;
  if (!car) return;
  // This comes before the front test, so a car that touches the line with another side is still
  // marked finished.
  car->SetCarFinished();
  if (!IsCarFront(c)) return;
  if (RaceContext* scene = context.Get(); scene && scene->enqueueLookTarget)
    scene->enqueueLookTarget(_finishLookTarget.Get());
  const std::string name = car->GetGameObject()->Name();
  core::EventController::Invoke(core::EventMessage::PlayerIsFinished, name);
  platform::engine::GameObject* front = c.GetGameObject();
  auto* view = car->GetComponent<rt::NetworkView>();
  rt::IRealtimeClient* client = view ? view->Client() : nullptr;
  const bool master = client && client->IsMasterClient();
  // Each client reports its own player, and the master alone reports the bots; otherwise every
  // client would report the same bot.
  if (front->CompareTag("LocalPlayer") || (master && front->CompareTag("Bot")))
    core::EventController::Invoke(core::EventMessage::LocalFinish, parent->GetGameObject()->Name(),
                                  car->TrelkPlayerId);
  // The event goes to the others only, because the bus call above has already told this client.
  if (client) client->RaiseEvent(kPlayerFinishedEvent, {name, true}, {rt::ReceiverGroup::Others});
}

}  // namespace race
