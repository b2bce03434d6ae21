#pragma once

#include <stdexcept>
#include <string>

#include "platform/engine/component.h"
#include "platform/realtime/object_pool.h"

namespace multiplayer {

class NotImplementedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A pool for the realtime client that was never filled in: nothing installs
// it, and both operations throw NotImplementedError.
class NorvanPoolManager final : public platform::engine::Component, public platform::realtime::IObjectPool {
 public:
  platform::engine::GameObject* Instantiate(const std::string& prefabId, const platform::engine::Vector3& position,
                                            const platform::engine::Quaternion& rotation) override;
  void Destroy(platform::engine::GameObject* object) override;
};

}  // namespace multiplayer
