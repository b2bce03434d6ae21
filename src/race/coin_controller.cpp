/*
 * Places pooled coins on a block and hides them when a "HideObject" event names their identity.
 * Enabling a coin enters it in a per-engine index and gives it a share of one listener; disabling
 * takes both away. The event goes through the index to the coins listed under that identity, so a
 * coin's entry must match its guid_ for as long as it is enabled.
 */
#include "race/coin_controller.h"

#include <memory>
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

// This engine's enabled coins by identity, and the one "HideObject"
// listener, which the enabled coins share: the last to go drops it.
struct CoinIndex {
  // A list per identity, since coins may share one, as those do that are still waiting for theirs.
  std::unordered_map<std::string, std::vector<CoinController*>> byGuid;
  // Weak, so the index itself does not keep the listener alive; the shares held by the coins do.
  std::weak_ptr<platform::engine::ScopedConnection> hide;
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
  // Works on the copy: disabling a coin unlists it, and the last one out erases the map entry as
  // well.
  for (CoinController* coin : coins) coin->HideObject(guid);
}

// The caller must keep the returned share, because the listener ends with the last one.
std::shared_ptr<platform::engine::ScopedConnection> List(CoinController* coin, const std::string& guid) {
  CoinIndex& index = Index();
  index.byGuid[guid].push_back(coin);
  std::shared_ptr<platform::engine::ScopedConnection> hide = index.hide.lock();
  const bool first = !hide;
  if (first) {
    hide = std::make_shared<platform::engine::ScopedConnection>();
    index.hide = hide;
  }
  // Also after the bus was cleared under live coins. The old connection goes
  // first: it names the same listener as the new one.
  if (first || core::EventController::ListenerCount(core::EventMessage::HideObject) == 0) {
    hide->Disconnect();
    *hide = core::EventController::Listen<&HideCoins>(core::EventMessage::HideObject);
  }
  return hide;
}

// Needs the identity the coin was listed under, so it runs before guid_ changes.
void Unlist(CoinController* coin, const std::string& guid) {
  CoinIndex& index = Index();
  auto it = index.byGuid.find(guid);
  if (it == index.byGuid.end()) return;
  std::erase(it->second, coin);
  if (it->second.empty()) index.byGuid.erase(it);
}

}  // namespace

void CoinController::SetGuid(std::string guid) {
  if (!hide_) {
    guid_ = std::move(guid);
    return;
  }
  Unlist(this, guid_);
  hide_.reset();
  guid_ = std::move(guid);
  hide_ = List(this, guid_);
}

// Here count is the coin's index and not a total.
void CoinController::Init(platform::engine::Transform* spawnPoint, int posX, int count, std::string guid, int cols) {
  SetGuid(std::move(guid));
  // No columns means no layout: a coin would divide by zero.
  if (cols <= 0 || !spawnPoint) return;
  platform::engine::Transform* t = GetTransform();
  t->SetParent(spawnPoint);
  // Taken from the first mesh on a child object; without one it stays 0 and all rows fall on the
  // same line.
  float h = 0.0f;
  for (MeshRenderer* r : GetComponentsInChildren<MeshRenderer>(true)) {
    if (r->GetGameObject() == GetGameObject()) continue;
    h = r->WorldBoundsSize().y;
    break;
  }
  // Example with 3 columns: coin 4 has posX 8 and row 1, so x = 8 - 2 * 3 * 1 = 2, the second
  // column.
  const int row = count / cols;
  t->SetLocalPosition(
      Vector3(static_cast<float>(posX - 2 * cols * row), h / 3.0f, -(h * 1.2f * static_cast<float>(row))));
  t->SetRotation(spawnPoint->Rotation());
  // Activated last, so a coin that was inactive is listed under its new identity and already in
  // place.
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
  if (!hide_) hide_ = List(this, guid_);
  StartCoroutine(FixGuid());
}

void CoinController::OnDisable() {
  if (!hide_) return;
  Unlist(this, guid_);
  hide_.reset();
}

platform::engine::Routine CoinController::FixGuid() {
  // Leaves half a second of real time for an identity to be assigned before the coin makes its
  // own.
  co_await platform::engine::WaitForSecondsRealtime{0.5f};
  if (guid_.empty()) SetGuid(NewGuid());
}

}  // namespace race
