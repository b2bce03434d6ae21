/*
 * Draws coin records for a block and turns such records into pooled coins. SetupCoins stores the
 * group and spawn point by name, so GenerateCoins can find them again on another copy of the
 * block. The coins taken are remembered in _coins until ReturnCoins hands them back.
 */
#include "race/coins_generator.h"

#include "platform/engine/random.h"
#include "race/block_controller.h"
#include "race/coin_controller.h"
#include "race/guid.h"
#include "race/pool_manager.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::Vector3;

GameObject* CoinsGenerator::Group(std::string_view name) const {
  for (const auto& g : _spawnPoints)
    if (g && g->Name() == name) return g.Get();
  return nullptr;
}

std::vector<BMCoinModel> CoinsGenerator::SetupCoins(int count) {
  std::vector<BMCoinModel> out;
  BlockController* block = GetComponent<BlockController>();
  if (!block || !block->NextConnector) return out;
  GameObject* group = Group(std::to_string(block->NextConnector->Index()));
  if (!group || group->GetTransform()->ChildCount() == 0) return out;
  platform::engine::Transform* gt = group->GetTransform();
  // One draw for the whole batch, made outside the loop so that the coins stay together.
  const int pick = platform::engine::Random::Range(0, gt->ChildCount());
  const std::string spName = gt->GetChild(pick)->GetGameObject()->Name();
  // Positions go up in twos (0, 2, 4), the column spacing that CoinController::Init expects when
  // it folds them into rows.
  for (int i = 0; i < count; ++i) out.push_back({2 * i, group->Name(), spName, NewGuid()});
  return out;
}

void CoinsGenerator::GenerateCoins(const std::optional<std::vector<BMCoinModel>>& settings,
                                   const std::optional<TrackObjectData>& data, int cols) {
  // An empty list has no record to find the group by; it lays out nothing.
  if (!settings || settings->empty() || cols <= 0) return;
  // Only forgets the references; coins still in use have to go through ReturnCoins first.
  _coins.clear();
  // The first record decides the group and spawn point for the whole list.
  GameObject* group = Group((*settings)[0].spParentName);
  if (!group) return;
  platform::engine::Transform* spawn = group->GetTransform()->Find((*settings)[0].spName);
  if (!spawn) return;
  PoolManager* pool = PoolManager::Instance();
  if (!pool) return;
  for (std::size_t i = 0; i < settings->size(); ++i) {
    GameObject* coin = pool->Get(PoolManager::ListType::CoinsType, "Coin(Clone)");
    // A skipped coin leaves a gap, as the others keep their own index.
    if (!coin) continue;
    if (auto* c = coin->GetComponent<CoinController>())
      c->Init(spawn, (*settings)[i].position, static_cast<int>(i), (*settings)[i].guid, cols);
    _coins.emplace_back(coin);
  }
  if (data) SetCoinPosition(*data, group);
}

// Moves the group relative to where it stands, so repeated calls add up. From the origin, data (2,
// 3) gives x 2, z 3 at a yaw of 90, and x 3, z -2 otherwise.
void CoinsGenerator::SetCoinPosition(const TrackObjectData& data, GameObject* group) {
  if (!group) return;
  platform::engine::Transform* t = group->GetTransform();
  const Vector3 p = t->Position();
  const float a = t->LocalEulerAngles().y;
  if (a == 90.0f)
    t->SetPosition({p.x + data.x, p.y, p.z + data.y});
  else
    t->SetPosition({p.x + data.y, p.y, p.z - data.x});
}

void CoinsGenerator::ReturnCoins() {
  for (auto& c : _coins)
    if (GameObject* go = c.Get())
      if (auto* coin = go->GetComponent<CoinController>()) coin->ReturnToPool();
  _coins.clear();
}

}  // namespace race
