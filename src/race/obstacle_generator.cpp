/*
 * Places a pooled obstacle at a named spawn point and later hands it back. GenerateObstacles
 * resolves the record's group and point, takes the obstacle from the pool and starts it through
 * Init; ReturnObstacles sends the object remembered in _curObstacle back through the same
 * interface. The controllers at the end are two such pool objects: one stays at its point, while
 * the other is moved by an engine hook that runs after the fixed step.
 */
#include "race/obstacle_generator.h"

#include <cstdlib>

#include "platform/engine/engine.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "race/block_controller.h"
#include "race/guid.h"
#include "race/pool_manager.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::Transform;
using platform::engine::WeakRef;

GameObject* ObstacleGenerator::GroupNamed(const std::vector<WeakRef<GameObject>>& groups, std::string_view name) {
  for (const auto& g : groups)
    if (g && g->Name() == name) return g.Get();
  return nullptr;
}

void ObstacleGenerator::GenerateObstacles(const std::optional<BMObstacleModel>& settings) {
  if (!settings) return;
  // The obstacle's name decides both lookups: a name containing "Static" uses the static list and
  // the near points, and any other name uses the moving list and the far points.
  const bool isStatic = settings->obstacleName.find("Static") != std::string::npos;
  const auto type = isStatic ? PoolManager::ListType::StaticObstaclesType : PoolManager::ListType::MovingObstaclesType;
  GameObject* group = GroupNamed(isStatic ? _obstacleNearSpawnPoints : _obstacleFarSpawnPoints, settings->spParentName);
  PoolManager* pool = PoolManager::Instance();
  if (!group || !pool) return;
  Transform* spawn = group->GetTransform()->Find(settings->spName);
  if (!spawn) return;
  // The pool is asked last, so a record with an unknown group or point takes no obstacle out of
  // it.
  GameObject* obstacle = pool->Get(type, settings->obstacleName);
  if (!obstacle) return;
  _curObstacle = obstacle;
  for (IPoolObject* p : obstacle->GetComponents<IPoolObject>()) {
    p->Init(spawn, 0, 0, settings->guid, 0);
    break;
  }
}

void ObstacleGenerator::ReturnObstacles() {
  GameObject* obstacle = _curObstacle.Get();
  if (!obstacle) return;
  for (IPoolObject* p : obstacle->GetComponents<IPoolObject>()) {
    p->ReturnToPool();
    break;
  }
}

// Each step wraps between 1 and 2, so GetIndex(1, 3) goes 2, 1, 2 and returns 2. An increment of 0
// returns the index unchanged, even one outside the cycle.
int ObstacleGenerator::GetIndex(int index, int increment) {
  const int steps = std::abs(increment);
  for (int i = 0; i < steps; ++i) {
    if (increment > 0) index = index >= 2 ? 1 : index + 1;
    else index = index <= 1 ? 2 : index - 1;
  }
  return index;
}

std::optional<BMObstacleModel> ObstacleGenerator::SetupObstacles() {
  BlockController* block = GetComponent<BlockController>();
  PoolManager* pool = PoolManager::Instance();
  if (!block || !block->NextConnector || !pool) return std::nullopt;
  const int index = block->NextConnector->Index();
  const bool moving = platform::engine::Random::Value() >= 0.5f;
  GameObject* group = nullptr;
  PoolManager::List& list = moving ? pool->MovingObstacles : pool->StaticObstacles;
  if (moving) {
    const int g = platform::engine::Random::Value() >= 0.5f ? GetIndex(index, 2) : index;
    group = GroupNamed(_obstacleFarSpawnPoints, std::to_string(g));
  } else {
    group = GroupNamed(_obstacleNearSpawnPoints, std::to_string(index));
  }
  if (list.empty()) return std::nullopt;
  const auto pick = static_cast<std::size_t>(platform::engine::Random::Range(0, static_cast<int>(list.size())));
  // The reference is copied before the erase, which removes its slot in the list. The drawn object
  // is handed back below whether or not a record was made, because the record carries only names
  // and a new guid.
  WeakRef<GameObject> chosen = list[pick];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(pick));
  std::optional<BMObstacleModel> out;
  if (group && chosen && group->GetTransform()->ChildCount() > 0) {
    Transform* gt = group->GetTransform();
    const std::string sp = gt->GetChild(platform::engine::Random::Range(0, gt->ChildCount()))->GetGameObject()->Name();
    out = BMObstacleModel{chosen->Name(), group->Name(), sp, NewGuid()};
  }
  if (GameObject* go = chosen.Get()) {
    for (IPoolObject* p : go->GetComponents<IPoolObject>()) {
      p->ReturnToPool();
      break;
    }
  }
  return out;
}

void StaticObstacleController::Init(Transform* spawnPoint, int, int, std::string guid, int) {
  guid_ = std::move(guid);
  if (!spawnPoint) return;
  // The parent is set before the local position, so that zero means the spawn point itself and not
  // the origin of the former parent.
  GetTransform()->SetParent(spawnPoint);
  GetTransform()->SetLocalPosition(platform::engine::Vector3::zero());
  GetTransform()->SetRotation(spawnPoint->Rotation());
  GetGameObject()->SetActive(true);
}

void StaticObstacleController::ReturnToPool() {
  if (PoolManager* pool = PoolManager::Instance()) pool->Return(PoolManager::ListType::StaticObstaclesType, GetGameObject());
  else GetGameObject()->SetActive(false);
}

void MovingObstacleController::Init(Transform* spawnPoint, int, int, std::string guid, int) {
  guid_ = std::move(guid);
  _spawnPoint = spawnPoint;
  // The timers restart even without a spawn point; only the placement and activation below depend
  // on one.
  _lifeTime = 10.0f;
  _delay = 4.0f;
  _speed = 20.0f;
  if (!spawnPoint) return;
  GetTransform()->SetParent(spawnPoint);
  GetTransform()->SetLocalPosition(platform::engine::Vector3::zero());
  GetTransform()->SetRotation(spawnPoint->Rotation());
  GetGameObject()->SetActive(true);
}

void MovingObstacleController::ReturnToPool() {
  if (PoolManager* pool = PoolManager::Instance()) pool->Return(PoolManager::ListType::MovingObstaclesType, GetGameObject());
  else GetGameObject()->SetActive(false);
}

// After the 4 s delay the obstacle travels at 20 units per second for 10 s, about 200 units, and
// then Init rearms both timers. If the spawn point is gone by then, it waits where it stands and
// travels on from there.
void MovingObstacleController::PhysicsStep(float dt) {
  _delay -= dt;
  if (!GetGameObject()->ActiveInHierarchy() || _delay > 0.0f) return;
  _lifeTime -= dt;
  Transform* t = GetTransform();
  t->SetPosition(t->Position() + t->Forward() * (_speed * dt));
  if (_lifeTime <= 0.0f) Init(_spawnPoint.Get(), 0, 0, guid_, 0);
}

void MovingObstacleController::Awake() {
  auto* engine = platform::engine::Engine::Current();
  // A second Awake must not connect again, or each fixed step would move the obstacle twice.
  if (!engine || !subscriptions_.Empty()) return;
  WeakRef<MovingObstacleController> self(this);
  subscriptions_ += engine->Phase(platform::engine::FramePhase::AfterFixedStep).Connect([self] {
    if (MovingObstacleController* o = self.Get()) o->PhysicsStep(platform::engine::Time::FixedDeltaTime());
  });
}

void MovingObstacleController::OnDestroy() { subscriptions_.Clear(); }

}  // namespace race
