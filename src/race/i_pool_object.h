#pragma once

#include <string>

namespace platform::engine {
class Transform;
}

namespace race {

// A pooled track object that places itself on a spawn point and goes back
// into the pool by itself.
class IPoolObject {
 public:
  virtual ~IPoolObject() = default;
  virtual const std::string& Guid() const = 0;
  virtual void Init(platform::engine::Transform* spawnPoint, int posX, int count, std::string guid, int cols) = 0;
  virtual void ReturnToPool() = 0;
};

}  // namespace race
