#pragma once

#include <vector>

#include "core/mono_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace ui::menus {

// Switches the showroom's objects behind the menu: off while a full-screen
// tab covers them, on again for the tabs that show the car.
class TempSceneCameraController : public core::MonoSingleton<TempSceneCameraController> {
 public:
  static constexpr float kDisableDelay = 0.8f;

  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> objects;

  // On at once; a pending switch-off is cancelled.
  void EnableCamera() {
    pending_.Stop();
    pending_ = {};
    SetObjects(true);
  }
  // Off after kDisableDelay seconds of real time.
  void DisableCamera() {
    pending_.Stop();
    pending_ = StartCoroutine(DisableLater());
  }
  bool CameraEnabled() const { return enabled_; }

 private:
  platform::engine::Routine DisableLater() {
    co_await platform::engine::WaitForSecondsRealtime{kDisableDelay};
    SetObjects(false);
  }
  void SetObjects(bool on) {
    enabled_ = on;
    for (auto& go : objects)
      if (go) go->SetActive(on);
  }

  platform::engine::RoutineHandle pending_;
  bool enabled_ = true;
};

}  // namespace ui::menus
