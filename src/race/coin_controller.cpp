#include "race/coin_controller.h"

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/render/mesh_renderer.h"
#include "race/guid.h"
#include "race/pool_manager.h"

namespace race {

using platform::engine::Vector3;
using platform::render::MeshRenderer;

void CoinController::Init(platform::engine::Transform* spawnPoint, int posX, int count, std::string guid, int cols) {
  guid_ = std::move(guid);
  // No columns means no layout: a coin would divide by zero.
  if (cols <= 0 || !spawnPoint) return;
  platform::engine::Transform* t = GetTransform();
  t->SetParent(spawnPoint);
  float h = 0.0f;
  for (MeshRenderer* r : GetComponentsInChildren<MeshRenderer>(true)) {
    if (r->GetGameObject() == GetGameObject()) continue;
    h = r->WorldBoundsSize().y;
    break;
  }
  const int row = count / cols;
  t->SetLocalPosition(
      Vector3(static_cast<float>(posX - 2 * cols * row), h / 3.0f, -(h * 1.2f * static_cast<float>(row))));
  t->SetRotation(spawnPoint->Rotation());
  GetGameObject()->SetActive(true);
}

void CoinController::ReturnToPool() {
  if (PoolManager* pool = PoolManager::Instance()) {
    pool->Return(PoolManager::ListType::CoinsType, GetGameObject());
  } else {
    GetGameObject()->SetActive(false);
  }
}

void CoinController::HideObject(const std::string& guid) {
  if (guid == guid_) GetGameObject()->SetActive(false);
}

void CoinController::OnEnable() {
  core::EventController::AddListener<&CoinController::HideObject>(core::EventMessage::HideObject, this);
  subscribed_ = true;
  StartCoroutine(FixGuid());
}

void CoinController::OnDisable() {
  if (!subscribed_) return;
  core::EventController::RemoveListener<&CoinController::HideObject>(core::EventMessage::HideObject, this);
  subscribed_ = false;
}

platform::engine::Routine CoinController::FixGuid() {
  co_await platform::engine::WaitForSecondsRealtime{0.5f};
  if (guid_.empty()) guid_ = NewGuid();
}

}  // namespace race
