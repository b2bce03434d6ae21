#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace race::Game {

// The race scene's own host of routines, keyed by routine kind. Every routine
// started here is tracked, so stopping all reaches older ones of a kind too.
class CoroutineController final : public platform::engine::Component {
 public:
  // This engine's (each client's race scene has one).
  static CoroutineController* Instance();

  platform::engine::RoutineHandle StartManagedCoroutine(platform::engine::Routine routine, const std::string& key,
                                                        bool replace = false);
  void StopManagedCoroutine(const std::string& key);
  void StopAllManagedCoroutines();
  std::size_t RunningCount() const;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static CoroutineController*& InstanceSlot();
  std::map<std::string, platform::engine::RoutineHandle> _coroutines;
  std::vector<platform::engine::RoutineHandle> all_;
};

}  // namespace race::Game
