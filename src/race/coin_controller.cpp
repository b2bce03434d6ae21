#include "race/coin_controller.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/render/mesh_renderer.h"
#include "race/guid.h"
#include "race/pool_manager.h"

namespace race {

using platform::engine::Vector3;
using platform::render::MeshRenderer;

namespace {

// This engine's enabled coins by identity.
struct CoinIndex {
  std::unordered_map<std::string, std::vector<CoinController*>> byGuid;
  std::size_t count = 0;
};

CoinIndex& Index() {
  static platform::engine::EngineLocal<CoinIndex> index;
  return *index;
}

void HideCoins(const std::string& guid) {
  auto it = Index().byGuid.find(guid);
  if (it == Index().byGuid.end()) return;
  // Each hidden coin leaves the list.
  const std::vector<CoinController*> coins = it->second;
  for (CoinController* coin : coins) coin->HideObject(guid);
}

void List(CoinController* coin, const std::string& guid) {
  CoinIndex& index = Index();
  index.byGuid[guid].push_back(coin);
  // Also after the bus was cleared under live coins.
  if (index.count++ == 0 || core::EventController::ListenerCount(core::EventMessage::HideObject) == 0)
    core::EventController::AddListener<&HideCoins>(core::EventMessage::HideObject);
}

void Unlist(CoinController* coin, const std::string& guid) {
  CoinIndex& index = Index();
  auto it = index.byGuid.find(guid);
  if (it == index.byGuid.end()) return;
  std::erase(it->second, coin);
  if (it->second.empty()) index.byGuid.erase(it);
  if (--index.count == 0) core::EventController::RemoveListener<&HideCoins>(core::EventMessage::HideObject);
}

}  // namespace

void CoinController::SetGuid(std::string guid) {
  if (listed_) Unlist(this, guid_);
  guid_ = std::move(guid);
  if (listed_) List(this, guid_);
}

void CoinController::Init(platform::engine::Transform* spawnPoint, int posX, int count, std::string guid, int cols) {
  SetGuid(std::move(guid));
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
  if (!listed_) List(this, guid_);
  listed_ = true;
  StartCoroutine(FixGuid());
}

void CoinController::OnDisable() {
  if (!listed_) return;
  Unlist(this, guid_);
  listed_ = false;
}

platform::engine::Routine CoinController::FixGuid() {
  co_await platform::engine::WaitForSecondsRealtime{0.5f};
  if (guid_.empty()) SetGuid(NewGuid());
}

}  // namespace race
