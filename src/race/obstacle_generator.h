#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "race/block_map.h"
#include "race/i_pool_object.h"

namespace race {

// Places the one pooled obstacle a block-map record may carry.
class ObstacleGenerator final : public platform::engine::Component {
 public:
  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> _obstacleFarSpawnPoints;
  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> _obstacleNearSpawnPoints;
  platform::engine::WeakRef<platform::engine::GameObject> _curObstacle;

  void GenerateObstacles(const std::optional<BMObstacleModel>& settings);
  void ReturnObstacles();
  // Draws an obstacle for the block's exit; nothing calls it in a race.
  std::optional<BMObstacleModel> SetupObstacles();
  // Steps `index` through the cycle 1, 2 by |increment| steps.
  static int GetIndex(int index, int increment);

  static platform::engine::GameObject* GroupNamed(
      const std::vector<platform::engine::WeakRef<platform::engine::GameObject>>& groups, std::string_view name);
};

class StaticObstacleController final : public platform::engine::Component, public IPoolObject {
 public:
  const std::string& Guid() const override { return guid_; }
  void Init(platform::engine::Transform* spawnPoint, int posX, int count, std::string guid, int cols) override;
  void ReturnToPool() override;

 private:
  std::string guid_;
};

// Waits, travels forward for a while, then starts again at its spawn point.
class MovingObstacleController final : public platform::engine::Component, public IPoolObject {
 public:
  const std::string& Guid() const override { return guid_; }
  void Init(platform::engine::Transform* spawnPoint, int posX, int count, std::string guid, int cols) override;
  void ReturnToPool() override;

  // The fixed step; also counts the delay down while the obstacle is inactive.
  void PhysicsStep(float dt);
  float LifeTime() const { return _lifeTime; }
  float Delay() const { return _delay; }

 protected:
  // The step is hooked on the engine rather than on FixedUpdate, which an
  // inactive object does not get.
  void Awake() override;
  void OnDestroy() override;

 private:
  platform::engine::WeakRef<platform::engine::Transform> _spawnPoint;
  float _lifeTime = 10.0f;
  float _delay = 4.0f;
  float _speed = 20.0f;
  std::string guid_;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
