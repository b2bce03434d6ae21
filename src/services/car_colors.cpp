/*
 * Keeps one palette component reachable through static calls. The first instance to wake registers
 * itself in a shared weak reference, and the lookups read through that until the object is gone,
 * falling back to defaults when there is none.
 */
#include "services/car_colors.h"

#include "platform/engine/engine_local.h"
#include "platform/engine/object.h"

namespace services {

namespace {
platform::engine::WeakRef<CarColors>& Instance() {
  static platform::engine::EngineLocal<platform::engine::WeakRef<CarColors>> instance;
  return *instance;
}
}  // namespace

void CarColors::Awake() {
  // A second instance waking while the first lives doesn't take over, though it too is made
  // persistent.
  if (!Instance().IsAlive()) Instance() = platform::engine::WeakRef<CarColors>(this);
  DontDestroyOnLoad(GetGameObject());
}

void CarColors::OnDestroy() {
  // Only the registered instance clears the reference, so destroying a duplicate leaves the
  // palette reachable.
  if (Instance().Get() == this) Instance() = nullptr;
}

std::unique_ptr<platform::engine::Component> CarColors::Clone() const {
  auto copy = std::make_unique<CarColors>();
  copy->Colors = Colors;
  return copy;
}

bool CarColors::InstanceInitialized() { return Instance().IsAlive(); }

CarColor CarColors::GetColor(int id) {
  const CarColors* colors = Instance().Get();
  // Id 0 gets the default colour even when Colors has an entry there.
  if (!colors || id <= 0 || id >= static_cast<int>(colors->Colors.size())) return CarColor{};
  return colors->Colors[static_cast<std::size_t>(id)];
}

const std::vector<CarColor>& CarColors::GetAllColors() {
  static const std::vector<CarColor> none;
  const CarColors* colors = Instance().Get();
  return colors ? colors->Colors : none;
}

}  // namespace services
