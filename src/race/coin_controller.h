#pragma once

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/routine.h"
#include "race/i_pool_object.h"

namespace race {

// A pooled coin laid out from the block map; hidden on every client when
// any car picks it up ("HideObject" with its identity). The enabled coins of
// an engine are kept by identity and one listener finds the coin a pickup
// names, so a pickup costs the same however many coins the track holds.
class CoinController final : public platform::engine::Component, public IPoolObject {
 public:
  bool HasMark = false;

  const std::string& Guid() const override { return guid_; }
  void SetGuid(std::string guid);
  void Init(platform::engine::Transform* spawnPoint, int posX, int count, std::string guid, int cols) override;
  void ReturnToPool() override;
  void MarkCoin() { HasMark = true; }
  void HideObject(const std::string& guid);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  platform::engine::Routine FixGuid();
  std::string guid_;
  // While enabled: among the coins that "HideObject" reaches, holding a
  // share of its listener.
  std::shared_ptr<platform::engine::ScopedConnection> hide_;
};

}  // namespace race
