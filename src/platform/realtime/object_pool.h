#pragma once

#include <string>

#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"

namespace platform::engine {
class GameObject;
}

namespace platform::realtime {

// Where the client could take network objects from and give them back,
// instead of building and destroying them each time.
class IObjectPool {
 public:
  virtual ~IObjectPool() = default;
  virtual engine::GameObject* Instantiate(const std::string& prefabId, const engine::Vector3& position,
                                          const engine::Quaternion& rotation) = 0;
  virtual void Destroy(engine::GameObject* object) = 0;
};

}  // namespace platform::realtime
