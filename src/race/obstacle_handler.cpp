/*
 * Turns a car's physics contacts and remote calls into race effects. Triggers lead to
 * HandlePickup, which acts only on the client that owns the car and passes coins and obstacle hits
 * on over the network; collisions lead to MoveObject, which throws loose props aside. Start
 * registers the remote calls, among them Respawn, which uses flags on the car to let one delayed
 * respawn run at a time. Blinking registers the call that an obstacle hit sends and fades the
 * car's meshes.
 */
#include "race/obstacle_handler.h"

#include <string>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/random.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/network_view.h"
#include "platform/realtime/realtime_client.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/tween.h"
#include "race/car_controller.h"
#include "race/coin_controller.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::Log;
using platform::engine::Quaternion;
using platform::engine::Random;
using platform::engine::Transform;
using platform::engine::Vector3;
using platform::render::MeshRenderer;
namespace rt = platform::realtime;

void ObstacleHandler::Awake() {
  if (!_carController) _carController = GetComponent<CarController>();
}

void ObstacleHandler::Start() {
  if (rt::NetworkView* view = View()) {
    view->RegisterRpc("Respawn", this, &ObstacleHandler::Respawn);
    view->RegisterRpc(
        "ReboundPosition",
        [this](const rt::RpcCall& call) {
          // An empty argument list becomes an empty value, so a missing position and one of the
          // wrong type both end in the warning instead of moving the car.
          if (auto pos = rt::ValueAs<Vector3>(call.args.empty() ? rt::Value{} : call.args.front()))
            ReboundPosition(*pos);
          else
            Log::Warning("ReboundPosition without a position refused");
        },
        this);
  }
}

rt::NetworkView* ObstacleHandler::View() {
  if (!_norvanView) _norvanView = GetComponent<rt::NetworkView>();
  return _norvanView.Get();
}

void ObstacleHandler::HandlePickup(platform::physics::Collider& c) {
  CarController* car = _carController.Get();
  rt::NetworkView* view = View();
  // Copies of the car on other clients stop here, so one pickup is not announced by every client
  // that simulates the contact.
  if (!car || !view || !view->IsMine()) return;
  GameObject* other = c.GetGameObject();
  if (other->CompareTag("Currency")) {
    auto* coin = other->GetComponent<CoinController>();
    if (!coin) return;
    if (rt::IRealtimeClient* client = view->Client())
      client->RaiseEvent(kCoinTakenEvent, {coin->Guid()}, {rt::ReceiverGroup::All});
    // The mark keeps a second trigger contact with the same coin from paying the local player
    // again.
    if (!coin->HasMark && car->IsLocalPlayer()) {
      car->PickUpCoin(other->GetTransform()->Position());
      coin->HasMark = true;
    }
  } else if (other->CompareTag("Obstacle")) {
    view->RPC("BlinkingEffect", rt::RpcTarget::AllViaServer);
    car->ObstacleCollide(0.25f);
  }
}

void ObstacleHandler::HandleCollision(const platform::physics::Collision& collision) {
  if (!_carController || !collision.gameObject) return;
  if (collision.gameObject->CompareTag("Dynamic")) MoveObject(collision.transform);
}

void ObstacleHandler::MoveObject(Transform* obj) {
  if (!obj) return;
  GameObject* go = obj->GetGameObject();
  // The collider goes off before the throw, so the prop cannot push against the car as it leaves.
  if (auto* collider = go->GetComponent<platform::physics::Collider>()) collider->SetEnabled(false);
  if (auto* body = go->GetComponent<platform::physics::Rigidbody>()) {
    // The throw follows the car's forward direction at 20 to 40 units per second, turned up to 40
    // degrees to either side about the vertical axis.
    const Vector3 v = GetTransform()->Forward() * static_cast<float>(Random::Range(20, 40));
    body->SetVelocity(Quaternion::AngleAxis(static_cast<float>(Random::Range(-40, 40)), Vector3::up()) * v);
  }
  Destroy(go, 1.0f);
}

void ObstacleHandler::Respawn() {
  CarController* car = _carController.Get();
  if (!car) return;
  // Every client sends the call; only the first while falling counts.
  if (!car->IsCarFallingDown || car->RespawnPending()) {
    Log::Info("Respawn ignored for " + car->GetObjectName());
    return;
  }
  // The flag is set before the coroutine starts, because calls arriving during its 0.35 s wait
  // must already find it. Input and camera change only for the local player's car.
  car->SetRespawnPending(true);
  if (car->IsLocalPlayer()) {
    car->IsInputBlocked = true;
    core::EventController::Invoke(core::EventMessage::CameraState, true);
  }
  StartCoroutine(RespawnAfterFall());
}

platform::engine::Routine ObstacleHandler::RespawnAfterFall() {
  co_await platform::engine::WaitForSeconds{0.35f};
  // The car is looked up again after the wait, since it may have been destroyed in the meantime.
  if (CarController* car = _carController.Get()) car->Respawn();
}

void ObstacleHandler::ReboundPosition(Vector3 pos) {
  Transform* t = GetTransform();
  platform::ui::Tweens::To([t] { return t->Position(); }, [t](Vector3 p) { t->SetPosition(p); }, pos, 0.5f)
      .SetTarget(this);
}

void Blinking::Start() {
  if (auto* view = GetComponent<rt::NetworkView>()) view->RegisterRpc("BlinkingEffect", this, &Blinking::BlinkingEffect);
}

void Blinking::BlinkingEffect() {
  using platform::engine::Color;
  for (const auto& ref : _meshRenderers) {
    MeshRenderer* mesh = ref.Get();
    if (!mesh) continue;
    platform::engine::WeakRef<MeshRenderer> weak(mesh);
    auto get = [weak] { return weak ? weak->color : Color::white(); };
    auto set = [weak](Color c) {
      if (weak) weak->color = c;
    };
    // Ten restarting fades of 0.2 s take 2 s, and the closing fade brings the mesh back to opaque
    // in another 0.2 s. Both targets are white, so a tint the material had before does not come
    // back.
    platform::ui::Tweens::To(get, set, Color(1, 1, 1, 0), 0.2f)
        .SetEase(platform::ui::Ease::Linear)
        .SetLoops(10, platform::ui::LoopType::Restart)
        .SetTarget(mesh)
        .OnComplete([get, set, mesh] { platform::ui::Tweens::To(get, set, Color(1, 1, 1, 1), 0.2f).SetTarget(mesh); });
  }
}

}  // namespace race
