/*
 * Plays the finish block's particle effects in sequence when a racing car's collider enters the
 * trigger. HandleTrigger filters by tag and starts the Fire coroutine.
 */
#include "race/finish_fireworks.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/ui/animator.h"

namespace race {

void FinishFireworks::HandleTrigger(platform::physics::Collider& c) {
  const std::string& tag = c.GetGameObject()->Tag();
  if (tag.find("Bot") == std::string::npos && tag.find("LocalPlayer") == std::string::npos &&
      tag.find("RemotePlayer") == std::string::npos)
    return;
  // A car's colliders can enter in one step; the first sets them off.
  auto* own = GetComponent<platform::physics::Collider>();
  // The trigger's own collider doubles as the once-only flag: disabled means already fired.
  if (own && !own->Enabled()) return;
  if (own) own->SetEnabled(false);
  StartCoroutine(Fire());
}

// The wait follows an empty reference too, so each effect keeps its slot: the first plays at 0 s,
// the second at 0.4 s, the third at 0.8 s, whatever the time scale.
platform::engine::Routine FinishFireworks::Fire() {
  for (const auto& ref : fireworks) {
    if (auto* fx = ref.Get()) fx->Play();
    co_await platform::engine::WaitForSecondsRealtime{0.4f};
  }
}

}  // namespace race
