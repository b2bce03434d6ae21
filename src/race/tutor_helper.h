#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/animator.h"

namespace race {

// The player's car and paint in the tutorial race (set on the garage menu).
struct TutorialCar {
  std::string carStringId;
  int color = 0;
};

// The tutorial's hint overlay on the race HUD: the tap hand (once or in a
// loop), its text and the "wait" overlay between the hints.
class TutorHelper final : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Animator> tapAnimator;
  platform::engine::WeakRef<platform::engine::GameObject> text;
  // The states of the tap hand: a single tap and a repeating one.
  std::string once = "TapOnce";
  std::string loop = "TapLoop";
  platform::engine::WeakRef<platform::engine::GameObject> stepWait;
  int releaseCount = 0;
  int tapOnceCount = 0;

  void OnTutorialStarted();
  void OnTutorOnce();
  void OnTutorLoop();
  void OnTutorRelease();
  void OnTapOnce();
  void OnOnceClick() {}

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  static void SetActive(const platform::engine::WeakRef<platform::engine::GameObject>& go, bool on);
  platform::engine::ScopedConnection tapOnce_;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
